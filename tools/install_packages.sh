#!/usr/bin/env bash
# Installs the Debian packages that the build and its tests need and this machine lacks; nothing
# when all are there. Among them those of the tests over real radio links: the software modems
# minimodem and direwolf (its gen_packets and atest), sox and openssl for the seeded noise,
# faketime for runs that write the same bytes every time, and the F6FBB mailbox fbb with python3
# to talk to it and iproute2 for its network namespace. With --ci also those of the continuous
# integration: the format check, the fuzz targets (clang 14) and the Windows cross build with
# wine. Never waits for input: as root it runs apt-get itself, otherwise through
# "sudo -n"; where neither can, it names the packages and fails.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
command -v tmux >/dev/null || missing+=(tmux)
command -v groff >/dev/null || missing+=(groff-base)
command -v dpkg-deb >/dev/null || missing+=(dpkg)
command -v lintian >/dev/null || missing+=(lintian)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
# The libraries of the recovery files: ISA-L's erasure code and OpenSSL's libcrypto.
[ -e /usr/include/isa-l/erasure_code.h ] || missing+=(libisal-dev)
[ -e /usr/include/openssl/evp.h ] || missing+=(libssl-dev)
command -v minimodem >/dev/null || missing+=(minimodem)
command -v sox >/dev/null || missing+=(sox)
command -v atest >/dev/null || missing+=(direwolf)
command -v openssl >/dev/null || missing+=(openssl)
command -v faketime >/dev/null || missing+=(faketime)
[ -x /usr/sbin/xfbbd ] || missing+=(fbb)
command -v python3 >/dev/null || missing+=(python3)
command -v ip >/dev/null || missing+=(iproute2)
if [ "${1:-}" = --ci ]; then
  command -v clang-format >/dev/null || missing+=(clang-format)
  command -v clang++-14 >/dev/null || missing+=(clang-14)
  [ -n "$(ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
    missing+=(libclang-rt-14-dev)
  # The Windows cross build (MinGW-w64 with the POSIX thread model), wine to run its programs,
  # and unzip to check its zip.
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64)
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || missing+=(wine wine64)
  command -v unzip >/dev/null || missing+=(unzip)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "These Debian packages are needed: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq </dev/null
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
