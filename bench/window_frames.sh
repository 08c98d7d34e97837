#!/usr/bin/env bash
# The frame benchmark of the windowed game: a bot race with 5 cars on a map at 1280x720 under Xvfb
# and Mesa's software renderer (llvmpipe, 4 threads), the autopilot driving the player's car, once
# per quality level. Prints one row per level from each run's --frame-stats file: p95 frame time,
# p95 CPU time of the main thread for drawing and for the simulation, the whole process's CPU time
# per frame (p50 and p95; with llvmpipe mostly its rasteriser threads, so a figure the machine's
# load barely changes), draw calls and triangles per frame, time to the first frame, and the
# machine's one-minute load average before and after the run, and the p95 CPU time of the sound
# system's frame. VELKARO_AUDIO_OUT=1 records the sound (--audio-out) so that time includes
# mixing every source through OpenAL Soft's loopback device; without it a machine with no sound
# card runs silent.
#
#   bench/window_frames.sh [BUILD] [SCENE] [SECONDS]      (defaults: build 2 40)
set -euo pipefail
build=${1:-build}
scene=${2:-2}
seconds=${3:-40}
binary=$build/velkaro
[ -x "$binary" ] || { echo "window_frames.sh: no $binary (cmake --build $build --target velkaro)" >&2; exit 2; }
work=$(mktemp -d)
state=$work/xvfb.state
"$(dirname "$0")/../tests/window/xvfb.sh" start "$state"
trap '"$(dirname "$0")/../tests/window/xvfb.sh" stop "$state"; rm -rf "$work"' EXIT
read -r display _ <"$state"
export DISPLAY=$display LP_NUM_THREADS=${LP_NUM_THREADS:-4}
printf '%-8s %12s %12s %10s %10s %12s %12s %10s %10s %12s %11s %12s\n' quality p95_frame_ms p50_frame_ms p95_cpu_ms p95_sim_ms \
  p50_process_ms p95_process_ms draw_calls triangles first_frame_s load p95_audio_ms
for q in ${VELKARO_QUALITIES:-0 1 2 3}; do
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  profile=$work/profile$q
  "$binary" prefs set CurrentGameType string PlayingWithBots --profile "$profile" >/dev/null
  "$binary" prefs set PlayingWithBotsCount int 4 --profile "$profile" >/dev/null
  "$binary" --scene "$scene" --size 1280x720 --quality "$q" --driver autopilot --no-vsync --keep-running-unfocused \
    --profile "$profile" --frame-stats "$work/stats$q.json" --frame-stats-after 12 --quit-after "$seconds" ${VELKARO_AUDIO_OUT:+--audio-out "$work/sound$q.wav"} >/dev/null 2>&1
  python3 - "$work/stats$q.json" "$q" "$load_before" "$(cut -d' ' -f1 /proc/loadavg)" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
names = ["Low", "Medium", "High", "Ultra"]
print(f'{names[int(sys.argv[2])]:<8} {s["frame_ms"]["p95"]:12.2f} {s["frame_ms"]["p50"]:12.2f} {s["cpu_ms"]["p95"]:10.2f} {s["sim_ms"]["p95"]:10.2f} '
      f'{s["process_cpu_ms"]["p50"]:12.2f} {s["process_cpu_ms"]["p95"]:12.2f} '
      f'{s["draw_calls"]:10.0f} {s["triangles"]:10.0f} {s["first_frame_seconds"]:12.2f} {sys.argv[3]}-{sys.argv[4]:>5} {s["audio_ms"]["p95"]:12.3f}')
PY
done
