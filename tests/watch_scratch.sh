#!/bin/sh
# Removes the scratch folder FOLDER once the process PID (a test) is gone,
# however it ended, and returns at once:
#
#   tests/watch_scratch.sh PID FOLDER
#
# A test's own clean-up sees it end, fail or take a signal, but not SIGKILL,
# which is how CTest stops a test that outlives its timeout, with every
# process under it. So the watch leaves the test's process tree (a session
# of its own, its parent gone at once) and looks once a second.
[ $# -eq 2 ] && [ -n "$2" ] && [ -d "$2" ] && kill -0 "$1" 2>/dev/null || exit 2
(
  setsid sh -c 'trap "" HUP INT TERM; while kill -0 "$1" 2>/dev/null; do sleep 1; done; rm -rf -- "$2"' \
    qv-scratch-watch "$1" "$2" </dev/null >/dev/null 2>&1 &
)
