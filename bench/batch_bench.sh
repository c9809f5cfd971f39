#!/usr/bin/env bash
# Frames from the command line on all cores: `framorix --every 10` over 16 MP4 files (320 x 240
# H.264 with B-frames, 1000 frames each) against the xargs -P ... ffmpeg line doing the same
# (both write 1,600 PNG files), interleaved A B A B in one run; the median of the per-round
# ratios, the files' sizes, and the peak memory of the batch per worker. Then the PNG writer's
# cost a frame, pinned to one core (png_bench).
#   bench/batch_bench.sh [build-dir]
#   ROUNDS=5 CORES=3-14 PNG_CORE=1 BENCH_DIR=/tmp/framorix-batch-bench KEEP=1 (keeps the inputs)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
DIR=${BENCH_DIR:-/tmp/framorix-batch-bench}
ROUNDS=${ROUNDS:-5}
CORES=${CORES:-3-14}
PNG_CORE=${PNG_CORE:-1}
PIN="taskset -c $CORES"
NCORES=$($PIN nproc)

cmake --build "$BUILD" --target framorix png_bench >/dev/null
FX=$BUILD/framorix
mkdir -p "$DIR/in"

# ---- inputs -------------------------------------------------------------------------------
FILES=()
for i in $(seq -w 1 16); do
    f=$DIR/in/clip$i.mp4
    # Sixteen different clips: the test picture from a different start each.
    [ -s "$f" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -ss $((10#$i * 7)) -frames:v 1000 \
        -c:v libx264 -bf 3 -pix_fmt yuv420p "$f"
    FILES+=("$f")
done

# ---- helpers ------------------------------------------------------------------------------
median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }
bytes() { du -cb "$1"/*.png | tail -1 | cut -f1; }

ours() {   # out-dir -> "ms cpu-s peak-kB"
    rm -rf "$1"; mkdir -p "$1"
    local t0 t1 used
    t0=$(now_ms)
    used=$(/usr/bin/time -f "%U %S %M" $PIN "$FX" --every 10 --out "$1" --quiet "${FILES[@]}" 2>&1 >/dev/null | tail -1)
    t1=$(now_ms)
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') $(echo "$used" | awk '{print $1 + $2, $3}')"
}
theirs() {   # out-dir -> "ms cpu-s"
    rm -rf "$1"; mkdir -p "$1"
    local t0 t1 used
    t0=$(now_ms)
    used=$(printf '%s\n' "${FILES[@]}" | /usr/bin/time -f "%U %S" $PIN xargs -P "$NCORES" -I{} sh -c \
        'ffmpeg -v error -threads 1 -i "$1" -vf "select=not(mod(n\,10))" -fps_mode passthrough "'"$1"'/$(basename "$1" .mp4)_%06d.png"' _ {} 2>&1 | tail -1)
    t1=$(now_ms)
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') $(echo "$used" | awk '{print $1 + $2}')"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- the batch ----------------------------------------------------------------------------
ratios=(); cpu_ratios=(); ours_ms=(); theirs_ms=(); ours_cpu=(); theirs_cpu=(); peaks=()
for r in $(seq 1 "$ROUNDS"); do
    read -r a ac peak < <(ours "$DIR/ours")
    read -r b bc < <(theirs "$DIR/theirs")
    ours_ms+=("$a"); theirs_ms+=("$b"); ours_cpu+=("$ac"); theirs_cpu+=("$bc"); peaks+=("$peak")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", a / b}')")
    cpu_ratios+=("$(awk -v a="$ac" -v b="$bc" 'BEGIN {printf "%.3f", a / b}')")
done
n_ours=$(ls "$DIR/ours" | wc -l); n_theirs=$(ls "$DIR/theirs" | wc -l)
size_ratio=$(awk -v a="$(bytes "$DIR/ours")" -v b="$(bytes "$DIR/theirs")" 'BEGIN {printf "%.3f", a / b}')
peak=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)
echo "cores $CORES ($NCORES), $ROUNDS rounds, files written: ours $n_ours, ffmpeg's $n_theirs"
echo "| row | framorix | xargs -P $NCORES ffmpeg | ratio (median) | target |"
echo "|---|---|---|---|---|"
echo "| 16 × 1000 frames at --every 10 | $(printf '%s\n' "${ours_ms[@]}" | median) ms | $(printf '%s\n' "${theirs_ms[@]}" | median) ms | $(printf '%s\n' "${ratios[@]}" | median) | ≤ 0.8 |"
echo "| processor time (user + system) | $(printf '%s\n' "${ours_cpu[@]}" | median) s | $(printf '%s\n' "${theirs_cpu[@]}" | median) s | $(printf '%s\n' "${cpu_ratios[@]}" | median) | |"
echo "| PNG bytes, ours ÷ ffmpeg's | $(bytes "$DIR/ours") | $(bytes "$DIR/theirs") | $size_ratio | ≤ 1.1 |"
echo "| peak memory of the batch | $((peak / 1024)) MB, $((peak / 1024 / NCORES)) MB a worker | | | |"
echo "per-round ratios: ${ratios[*]}"
echo "load average before the PNG rows: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- the PNG writer -----------------------------------------------------------------------
echo
taskset -c "$PNG_CORE" "$BUILD/bench/png_bench" "${FILES[0]}" 100 5
[ -n "${KEEP:-}" ] || rm -rf "$DIR"
