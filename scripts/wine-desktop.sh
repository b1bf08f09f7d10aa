#!/usr/bin/env bash
# Runs a test's command on a Wine desktop of its own: the X display and Wine prefix of the
# desktop CTest gave the test (its resource "desktops", with the resource file that
# wine_env_begin writes), else the build's one desktop, taken in turn through a lock.
set -u
group=${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}
if [ -n "$group" ]; then
  id=${group#id:}
  id=${id%%,*}
  var=VANTREL_DESKTOP_$id
  spec=${!var:-}
  if [ -z "$spec" ]; then
    echo "wine-desktop.sh: desktop $id is not set up (run the tests inside wine_env_begin)" >&2
    exit 1
  fi
  export DISPLAY=${spec%%|*} WINEPREFIX=${spec#*|}
  exec "$@"
fi
exec flock "${WINEPREFIX:-/tmp}.desktop.lock" "$@"
