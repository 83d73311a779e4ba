#!/bin/sh
# Writes the decoder fixtures of tests/sound/data: short test signals of our
# own, encoded by lame, and the reference PCM decoded by mpg123's generic
# decoder (16-bit little-endian, no gapless trimming: every frame, as our
# decoder gives them).  Run once by hand; the test run does not need either
# program.  Needs: lame, mpg123, python3.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../tests/sound/data}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name  signal  rate  channels  seconds  lame options
while read -r name signal rate ch secs opts; do
    python3 "$here/signals.py" "$signal" "$rate" "$ch" "$secs" "$tmp/$name.wav"
    # -t: no Info frame; the decoder plays every frame.
    lame --quiet -t $opts "$tmp/$name.wav" "$out/$name.mp3"
    mpg123 -q --no-gapless --cpu generic -s "$out/$name.mp3" > "$out/$name.pcm"
done <<'LIST'
m1_sweep_js    sweep      44100 2 0.30 -b128 -mj
m1_noise_st    noise      48000 2 0.15 -b192 -ms
m1_trans_mono  transients 32000 1 0.40 -b64 -mm
m1_vbr_js      mix        44100 2 0.30 -V2 -mj
m2_sweep_st    sweep      22050 2 0.40 -b64 -ms
m2_trans_mono  transients 16000 1 0.50 -b32 -mm
m2_vbr_js      mix        24000 2 0.40 -V4 -mj
m25_noise_mono noise      11025 1 0.60 -b16 -mm
m25_mix_js     mix        8000  2 0.80 -b24 -mj
m25_sweep_st   sweep      12000 2 0.60 -b32 -ms
LIST
ls -l "$out"
