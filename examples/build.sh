# Sourced by the examples: builds KORVEX (the release preset, after installing what the build
# needs) and leaves the shell in the project's top directory with $top and $korvex set.
# Under "env -i" bash has a search path of its own but exports none, and cmake finds its modules
# from its path: it gets one.
[ -n "$(printenv PATH)" ] || export PATH=/usr/local/bin:/usr/bin:/bin
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

tools/install_packages.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
korvex="$top/build/release/bin/korvex"
unset KOE  # korvex finds the table file for bit-error correction in build/release/share/korvex
