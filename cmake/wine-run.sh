#!/bin/sh
# Runs a Windows program of the cross build under wine: quietly, in a wine prefix of its own
# beside the build (made at the first run), never from the user's ~/.wine.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/korvex-wine-$(id -u)}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; else wine=wine64; fi
exec "$wine" "$@"
