# Sourced by the examples: builds KORVEX (the release preset, after installing what the build
# needs) and leaves the shell in the project's top directory with $top and $korvex set.
# Under "env -i" bash has a search path of its own but exports none, and cmake finds its modules
# from its path: it gets one.
[ -n "$(printenv PATH)" ] || export PATH=/usr/local/bin:/usr/bin:/bin
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

# The build says nothing while it works, so the example says what it does: a first build takes
# about a minute, a later one only what changed.
tools/install_packages.sh
if [ -x build/release/bin/korvex ]; then
  echo "Building KORVEX (only what changed since the last build)..."
else
  echo "Building KORVEX (first time: about a minute)..."
fi
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
korvex="$top/build/release/bin/korvex"
echo "Built: ${korvex#"$top"/}"
unset KOE  # korvex finds the table file for bit-error correction in build/release/share/korvex
