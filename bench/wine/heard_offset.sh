#!/usr/bin/env bash
# heard_offset.sh [BUILD-DIR] -- how far the Windows build's heard position is from
# what really leaves the sound server, under Wine on a PulseAudio null sink.
#
# heard_offset.exe (from the Windows build folder, build-windows by default) plays a
# track of clicks at 1, 2, ... 8 s through Wine's waveOut into a private PulseAudio
# server's null sink, and prints the wall clock at which the library's heard position
# reached each click. The sink's monitor is recorded at the same time, each block
# stamped with the wall clock as it arrives, which places every recorded sample in
# time. The offset is when a click was recorded minus when the library said it was
# heard: positive means the position (and the pictures drawn by it) run ahead of the
# sound. The recorder's own latency (a few milliseconds) counts into it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build-windows}
exe=$out/bench/wine/heard_offset.exe
[ -f "$exe" ] || { echo "no $exe: build the Windows build first" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset SDL_AUDIODRIVER DISPLAY

work=$(mktemp -d)
pulse_pid=""
recorder_pid=""
cleanup() {
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

clicks="1 2 3 4 5 6 7 8"
# 10 ms bursts of a full-scale 1 kHz tone on silence, one at each whole second.
ffmpeg -loglevel error -f lavfi \
  -i "aevalsrc='if(gte(t,0.5)*lt(mod(t,1),0.01),sin(2*PI*1000*mod(t,1)),0)':s=44100:d=9.5" \
  -ac 1 -c:a libvorbis -q:a 8 "$work/clicks.ogg"

# A private sound server whose only output is a null sink, paced by the system clock.
export XDG_RUNTIME_DIR=$work/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=measure rate=44100" -L "module-native-protocol-unix" \
  2>/dev/null &
pulse_pid=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink measure

python3 - "$work" <<'PY' &
import os, subprocess, sys, time
work = sys.argv[1]
recorder = subprocess.Popen(["parec", "-d", "measure.monitor", "--raw", "--format=s16le",
                             "--rate=44100", "--channels=1", "--latency-msec=2"],
                            stdout=subprocess.PIPE)
with open(f"{work}/recording.raw", "wb") as raw, open(f"{work}/stamps.txt", "w") as stamps:
    total = 0
    while True:
        block = os.read(recorder.stdout.fileno(), 4096)
        if not block:
            break
        now = time.time()
        raw.write(block)
        total += len(block)
        stamps.write(f"{now:.6f} {total // 2}\n")
PY
recorder_pid=$!
sleep 1

# shellcheck disable=SC2086
wine "$exe" "$work/clicks.ogg" $clicks >"$work/heard.txt"
sleep 0.5
kill "$recorder_pid" 2>/dev/null || true
wait "$recorder_pid" 2>/dev/null || true
recorder_pid=""

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
rate = 44100
samples = open(f"{work}/recording.raw", "rb").read()
values = struct.unpack(f"<{len(samples) // 2}h", samples[: len(samples) // 2 * 2])
# The recording's first sample in wall time: the block that arrived soonest after its
# samples were made bounds it best.
start = min(float(t) - int(n) / rate for t, n in (l.split() for l in open(f"{work}/stamps.txt")))
onsets = []
i = 0
while i < len(values):
    if abs(values[i]) > 8000:
        onsets.append(start + i / rate)
        i += rate // 2  # one click per second
    else:
        i += 1
heard = [float(l.split()[3]) for l in open(f"{work}/heard.txt")]
if len(onsets) != len(heard):
    sys.exit(f"recorded {len(onsets)} clicks, the library reported {len(heard)}")
offsets = [(o - h) * 1000 for o, h in zip(onsets, heard)]
print("offsets (ms):", " ".join(f"{x:.1f}" for x in offsets))
print(f"mean {sum(offsets) / len(offsets):.1f} ms, min {min(offsets):.1f}, max {max(offsets):.1f}")
PY
