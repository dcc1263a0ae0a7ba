#!/bin/sh
# Runs a command (a build or a test run of the Windows game) with Wine set
# up for it: a Wine prefix of its own under the build directory, quiet, and
# one wineserver kept alive for the whole command, so that each of the
# many short test programs does not start and stop its own.
#
# usage: wine-session.sh PREFIX COMMAND...
set -eu
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko prompts; and no ALSA probing, whose chatter on a machine
# without a sound card is Wine's, not the game's (the tests use SDL's dummy
# and disk audio drivers).
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
# The headless suites need no display; the real-window test starts its own.
unset DISPLAY WAYLAND_DISPLAY
# Wine keeps its server's folder in the temp folder and leaves it there:
# inside the prefix, it goes with the build.
export TMPDIR="$prefix/tmp"
mkdir -p "$TMPDIR"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
fi
/usr/lib/wine/wineserver -p 2>/dev/null || true  # or one is running already
# The first Wine program starts Wine's own services, which live as long as
# the wineserver and keep that program's stdout and stderr open: started
# here, they hold nothing that a test runner waits to see closed.
/usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null || true
status=0
"$@" || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
exit $status
