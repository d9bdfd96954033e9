#!/bin/sh
# Runs a program in a fresh X server (Xvfb) managed by the openbox window
# manager, as on a desktop; openbox gets a home of its own, removed after.
set -eu
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  wm_home=$(mktemp -d)
  trap "rm -rf \"$wm_home\"" EXIT
  HOME=$wm_home XDG_CONFIG_HOME=$wm_home XDG_CACHE_HOME=$wm_home openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Start once openbox manages the screen.
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    i=$((i + 1))
    [ "$i" -lt 200 ] || { echo "openbox did not start" >&2; exit 1; }
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  exit "$status"' sh "$@"
