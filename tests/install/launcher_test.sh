#!/usr/bin/env bash
# launcher_test.sh -- the staged kv2005 command started from another folder, as a
# viewer types it: the dialog, Return, the show with its music, Escape gives 27.
# Expects STAGE and PREFIX (the staged tree) in the environment.
# SDL's disk driver writes what the show plays into a file, so the music is checked.
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE
. "$(dirname "$0")/../e2e/lib.sh"
SDL_DISKAUDIOFILE=$work/heard.raw
KV2005=$STAGE$PREFIX/games/kv2005
DATA_DIR=$work  # nothing of the build: the launcher finds its own data

mkdir "$work/elsewhere"
start_xvfb 800 600
start_show "$work/elsewhere"
accept_dialog
show=$(find_window VSK) || fail "no show window"
sleep 3
kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself (no music?)"
press "$show" Escape
expect_exit 27
# SDL announces its disk driver on standard error; the show itself says nothing.
grep -v -e 'SDL disk i/o audio driver' -e 'Writing to file' "$work/stderr" >"$work/said"
[ -s "$work/said" ] && fail "the show complained: $(cat "$work/said")"
# The show's output is stereo 32-bit floats: its loudness says whether music was heard.
[ -s "$SDL_DISKAUDIOFILE" ] || fail "nothing was played"
rms=$(od -An -v -tf4 "$SDL_DISKAUDIOFILE" |
      awk '{for (i = 1; i <= NF; i++) {s += $i * $i; n++}} END {printf "%.4f", n ? sqrt(s / n) : 0}')
awk -v rms="$rms" 'BEGIN {exit !(rms > 0.01)}' || fail "what was played is silence (RMS $rms)"
echo "PASS: launcher"
