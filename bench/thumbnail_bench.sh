#!/usr/bin/env bash
# The thumbnail mode against ffmpegthumbnailer on the bench's files, process start included: each
# round runs `framorix --thumbnail -s 256 F out.png` and `ffmpegthumbnailer -s 256 -i F -o out.png`
# in turn (A B A B) on one core, and a file's ratio is the median of its per-round ratios.
#   bench/thumbnail_bench.sh [framorix]     # ROUNDS=7 CORE=1 BENCH_DIR=/tmp/framorix-bench/device KEEP=1
#   MAKE_CORES=3-14 makes the inputs on those cores only
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
FX=${1:-$ROOT/build/framorix}
DIR=${BENCH_DIR:-/tmp/framorix-bench/device}
ROUNDS=${ROUNDS:-7}
PIN="taskset -c ${CORE:-1}"
command -v ffmpegthumbnailer >/dev/null || { echo "ffmpegthumbnailer is not installed (apt-get install ffmpegthumbnailer)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the ffmpeg command is not installed" >&2; exit 1; }
[ -x "$FX" ] || { echo "no program at $FX" >&2; exit 1; }

# The same inputs as run_bench.sh makes, under the same names.
mkdir -p "$DIR/containers"
made=()
make_input() {   # name, then ffmpeg output options
    local name=$1; shift
    if [ ! -s "$DIR/$name" ]; then ${MAKE_CORES:+taskset -c $MAKE_CORES} ffmpeg -v error -y "$@" "$DIR/$name"; made+=("$DIR/$name"); fi
}
src() { echo "-f lavfi -i testsrc2=size=$1:rate=25 -frames:v $2"; }
vp9() { echo "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1"; }
make_input m4_2000.avi $(src 640x480 2000) -c:v mpeg4 -q:v 3 -bf 2
make_input h264_2000.avi $(src 640x480 2000) -c:v libx264 -bf 3 -pix_fmt yuv420p
make_input mjpeg_2000.avi $(src 640x480 2000) -c:v mjpeg -q:v 3 -pix_fmt yuvj420p
make_input raw_200.avi $(src 640x480 200) -c:v rawvideo -pix_fmt bgr24
make_input h264_720_2000.avi $(src 1280x720 2000) -c:v libx264 -bf 3 -pix_fmt yuv420p
make_input containers/h264_720_2000.mp4 $(src 1280x720 2000) -c:v libx264 -bf 3 -pix_fmt yuv420p
make_input containers/h264_720_2000.mkv -i "$DIR/containers/h264_720_2000.mp4" -c copy
make_input containers/vp9_720_2000.webm $(src 1280x720 2000) $(vp9) -b:v 4M
make_input containers/clip.mp4 $(src 1280x720 250) -c:v libx264 -preset veryfast -bf 3 -b:v 15M -pix_fmt yuv420p
make_input containers/clip.mkv -i "$DIR/containers/clip.mp4" -c copy
make_input containers/clip.webm $(src 1280x720 250) $(vp9) -b:v 14M -minrate 14M -maxrate 14M

out=$(mktemp -d)
cleanup() { rm -rf "$out"; [ -n "${KEEP:-}" ] || rm -f "${made[@]}"; }
trap cleanup EXIT
ms() {   # command...: its wall time in milliseconds, process start included
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1 || { echo nan; return; }; t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", (b - a) / 1e6}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

printf '| file | framorix --thumbnail | ffmpegthumbnailer | ratio |\n|---|---|---|---|\n'
for f in m4_2000.avi h264_2000.avi mjpeg_2000.avi raw_200.avi h264_720_2000.avi containers/h264_720_2000.mp4 \
         containers/h264_720_2000.mkv containers/vp9_720_2000.webm containers/clip.mp4 containers/clip.mkv \
         containers/clip.webm; do
    a_all="" b_all="" r_all=""
    for _ in $(seq "$ROUNDS"); do
        a=$(ms $PIN "$FX" --thumbnail -s 256 "$DIR/$f" "$out/a.png")
        b=$(ms $PIN ffmpegthumbnailer -s 256 -i "$DIR/$f" -o "$out/b.png")
        a_all+="$a "; b_all+="$b "
        r_all+="$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", a / b}') "
    done
    printf '| %s | %s ms | %s ms | %s |\n' "$f" "$(tr ' ' '\n' <<<"$a_all" | grep . | median)" \
        "$(tr ' ' '\n' <<<"$b_all" | grep . | median)" "$(tr ' ' '\n' <<<"$r_all" | grep . | median)"
done
