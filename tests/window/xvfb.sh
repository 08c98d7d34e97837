#!/usr/bin/env bash
# A throwaway X server for the window tests: `xvfb.sh start STATE` starts Xvfb on a free display
# (Mesa's software GL draws into it) and writes its number and process id to STATE;
# `xvfb.sh stop STATE` ends that server. Used as a CTest fixture, so one server serves the run.
set -euo pipefail
action=$1
state=$2
case "$action" in
  start)
    for n in $(seq 90 140); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$state.log" 2>&1 &
      pid=$!
      for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null; then
        printf ':%s %s\n' "$n" "$pid" >"$state"
        exit 0
      fi
      kill "$pid" 2>/dev/null || true
    done
    echo "xvfb.sh: no X server could be started (see $state.log)" >&2
    exit 1
    ;;
  stop)
    [ -f "$state" ] || exit 0
    read -r _ pid <"$state"
    kill "$pid" 2>/dev/null || true
    rm -f "$state"
    ;;
  *)
    echo "usage: xvfb.sh start|stop STATE" >&2
    exit 2
    ;;
esac
