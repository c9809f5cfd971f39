#!/usr/bin/env bash
# Framorix beside ffmpeg / libav on the same files, in one run: sampling, opening, memory, play
# and the picture quality check. Pinned rows run on one core (taskset), every row interleaves
# Framorix and its anchor (A B A B) and reports the median of the per-round ratios.
#   bench/run_bench.sh [build-dir]
#   ROUNDS=3 CORE=2 BENCH_DIR=/tmp/framorix-bench/device QUICK=1 (skip the big opening files)
#   KEEP=1 keeps the inputs (they are deleted at the end otherwise)
#   ONLY="sampling allcores open memory play quality" runs only the sections named
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
DIR=${BENCH_DIR:-/tmp/framorix-bench/device}
ROUNDS=${ROUNDS:-3}
CORE=${CORE:-2}
PIN="taskset -c $CORE"
ONLY=${ONLY:-sampling allcores open memory play quality}
section() { [[ " $ONLY " == *" $1 "* ]]; }

if ! command -v ffmpeg >/dev/null; then
    echo "installing the ffmpeg command" >&2
    apt-get install -y ffmpeg >/dev/null
fi
CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_DIR=${CCACHE_DIR:-/work/.ccache} \
    cmake --build "$BUILD" --target framorix_bench >/dev/null
BENCH=$BUILD/bench/framorix_bench
export QT_QPA_PLATFORM=offscreen
mkdir -p "$DIR"

# ---- inputs -------------------------------------------------------------------------------
make_input() {   # name, then ffmpeg output options
    local name=$1; shift
    [ -s "$DIR/$name" ] || ffmpeg -v error -y "$@" "$DIR/$name"
}
src() { echo "-f lavfi -i testsrc2=size=$1:rate=25 -frames:v $2"; }
for n in 200 600 2000; do
    make_input m4_$n.avi $(src 640x480 $n) -c:v mpeg4 -q:v 3 -bf 2
    make_input h264_$n.avi $(src 640x480 $n) -c:v libx264 -bf 3 -pix_fmt yuv420p
    make_input mjpeg_$n.avi $(src 640x480 $n) -c:v mjpeg -q:v 3 -pix_fmt yuvj420p
    make_input raw_$n.avi $(src 640x480 $n) -c:v rawvideo -pix_fmt bgr24
done
for n in 200 2000; do
    make_input h264_720_$n.avi $(src 1280x720 $n) -c:v libx264 -bf 3 -pix_fmt yuv420p
    make_input m4_720_$n.avi $(src 1280x720 $n) -c:v mpeg4 -q:v 3 -bf 2
done
make_input h264_250.avi $(src 640x480 250) -c:v libx264 -bf 3 -pix_fmt yuv420p
make_input raw_44.avi $(src 640x480 44) -c:v rawvideo -pix_fmt bgr24          # 40 MB
if [ -z "${QUICK:-}" ]; then
    make_input odml_4700.avi $(src 640x480 4700) -c:v rawvideo -pix_fmt bgr24  # 4.3 GB OpenDML
fi
# The floors: only the sampled frames, their packets copied out of the source.
for c in mjpeg raw; do
    make_input ${c}_600_floor3.avi -i "$DIR/${c}_600.avi" -c copy -bsf:v "noise=drop=mod(n\,3)"
    make_input ${c}_2000_floor10.avi -i "$DIR/${c}_2000.avi" -c copy -bsf:v "noise=drop=mod(n\,10)"
done
# 3 frames and 4 GiB of zeros after them (sparse).
if [ ! -s "$DIR/trailing_zeros.avi" ]; then
    ffmpeg -v error -y $(src 640x480 3) -c:v rawvideo -pix_fmt bgr24 "$DIR/trailing_zeros.avi"
    truncate -s +4G "$DIR/trailing_zeros.avi"
fi

# ---- helpers ------------------------------------------------------------------------------
field() { sed -n "s/.*$1=\([0-9.x]*\).*/\1/p"; }
median() { sort -g | awk '{a[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}'; }
ff_rtime() {   # pin-prefix, threads option, file, step, size -> ms
    local pin=$1 thr=$2 f=$3 step=$4 size=$5
    $pin ffmpeg $thr -benchmark -i "$f" -vf "select=not(mod(n\,$step)),scale=${size/x/:}" -fps_mode passthrough \
        -frames:v 201 -f rawvideo -pix_fmt bgr24 -y /dev/null 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' |
        awk '{printf "%.1f", $1 * 1000}'
}

TABLE=()
row() { TABLE+=("$1"); echo "$1"; }

# Sampling: Framorix's capture against ffmpeg select+scale (or the floor file) on the same input.
capture_row() {   # label, file, step, anchor-file, anchor-step, pinned(1/0), target
    local label=$1 f=$DIR/$2 step=$3 af=$DIR/$4 astep=$5 pinned=$6 target=$7
    local pin="" thr=""
    if [ "$pinned" = 1 ]; then pin=$PIN; thr="-threads 1"; fi
    local fx_all="" ff_all="" ratios=""
    for _ in $(seq "$ROUNDS"); do
        local out ms size ff
        out=$($pin "$BENCH" capture "$f" "$step" 2>/dev/null)
        ms=$(echo "$out" | field capture_ms)
        size=$(echo "$out" | field size)
        ff=$(ff_rtime "$pin" "$thr" "$af" "$astep" "$size")
        fx_all+="$ms "; ff_all+="$ff "
        ratios+="$(ratio "$ms" "$ff")"$'\n'
    done
    local fxm ffm rm
    fxm=$(echo $fx_all | tr ' ' '\n' | median); ffm=$(echo $ff_all | tr ' ' '\n' | median)
    rm=$(echo -n "$ratios" | median)
    row "| $label | $fxm ms | $ffm ms | $rm | ≤ $target | $(awk -v r="$rm" -v t="$target" 'BEGIN {print (r <= t ? "met" : "MISSED")}') |"
}

open_row() {   # label, file, target
    local label=$1 f=$DIR/$2 target=$3 fx_all="" lv_all="" ratios=""
    for _ in $(seq "$ROUNDS"); do
        local fx lv
        fx=$($PIN "$BENCH" open "$f" cold 2>/dev/null | field open_ms)
        lv=$($PIN "$BENCH" libav-open "$f" cold 2>/dev/null | field libav_open_ms)
        fx_all+="$fx "; lv_all+="$lv "
        ratios+="$(ratio "$fx" "$lv")"$'\n'
    done
    local fxm lvm rm
    fxm=$(echo $fx_all | tr ' ' '\n' | median); lvm=$(echo $lv_all | tr ' ' '\n' | median)
    rm=$(echo -n "$ratios" | median)
    OPEN_MS[$2]=$fxm
    row "| $label | $fxm ms | $lvm ms | $rm | ≤ $target | $(awk -v r="$rm" -v t="$target" 'BEGIN {print (r <= t ? "met" : "MISSED")}') |"
}
declare -A OPEN_MS

echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| work | Framorix | anchor | ratio | target | |"
echo "|---|---|---|---|---|---|"

# ---- sampling, pinned ------------------------------------------------------------------------
if section sampling; then
for c in m4 h264 mjpeg raw; do
    capture_row "200 pictures, $c, n = 1" ${c}_200.avi 1 ${c}_200.avi 1 1 1.1
done
for c in m4 h264; do
    capture_row "200 pictures, $c, n = 3 (600 frames)" ${c}_600.avi 3 ${c}_600.avi 3 1 0.85
    capture_row "200 pictures, $c, n = 10 (2000 frames)" ${c}_2000.avi 10 ${c}_2000.avi 10 1 0.6
done
for c in mjpeg raw; do
    capture_row "200 pictures, $c, n = 3, against the floor" ${c}_600.avi 3 ${c}_600_floor3.avi 1 1 1.3
    capture_row "200 pictures, $c, n = 10, against the floor" ${c}_2000.avi 10 ${c}_2000_floor10.avi 1 1 1.3
done
fi
# ---- sampling, all cores ---------------------------------------------------------------------
section allcores &&
for c in h264_720 m4_720; do
    capture_row "200 pictures, 1280 × 720 $c, n = 1, unpinned" ${c}_200.avi 1 ${c}_200.avi 1 0 1.0
    capture_row "200 pictures, 1280 × 720 $c, n = 10, unpinned" ${c}_2000.avi 10 ${c}_2000.avi 10 0 1.0
done

# ---- opening, cold cache ---------------------------------------------------------------------
if section open; then
open_row "open → frame 0, 40 MB uncompressed, cold" raw_44.avi 2
open_row "open → frame 0, 1.84 GB uncompressed, cold" raw_2000.avi 2
[ -z "${QUICK:-}" ] && open_row "open → frame 0, 4.3 GB OpenDML uncompressed, cold" odml_4700.avi 2
open_row "open → frame 0, 2000-frame MJPEG, cold" mjpeg_2000.avi 2
big=${OPEN_MS[odml_4700.avi]:-${OPEN_MS[raw_2000.avi]}}
row "| open flatness: largest ÷ 40 MB file | $big ms | ${OPEN_MS[raw_44.avi]} ms | $(ratio "$big" "${OPEN_MS[raw_44.avi]}") | ≤ 1.2 | $(awk -v a="$big" -v b="${OPEN_MS[raw_44.avi]}" 'BEGIN {print (a <= 1.2 * b ? "met" : "MISSED")}') |"
tz=$($PIN "$BENCH" open "$DIR/trailing_zeros.avi" cold 2>/dev/null | field open_ms)
row "| open → frame 0, 3 frames + 4 GiB of zeros | $tz ms | (ffprobe walks the zeros for about a minute) | | at once | |"
fi

# ---- memory ----------------------------------------------------------------------------------
section memory &&
for c in m4 h264 mjpeg raw; do
    out=$($PIN "$BENCH" capture "$DIR/${c}_200.avi" 1 2>/dev/null)
    idle=$(echo "$out" | field rss_idle_kb); after=$(echo "$out" | field rss_after_kb); pics=$(echo "$out" | field pictures_kb)
    growth=$((after - idle))
    row "| memory, 200 pictures, $c | +$((growth / 1024)) MiB resident | $((pics / 1024)) MiB of 24-bit pixels | $(ratio $growth $pics) | ≤ 1.1 | $(awk -v g=$growth -v p=$pics 'BEGIN {print (g <= 1.1 * p ? "met" : "MISSED")}') |"
done

# ---- play ------------------------------------------------------------------------------------
if section play; then
cpu_all="" ff_all="" ratios="" last=""
for _ in $(seq "$ROUNDS"); do
    out=$($PIN "$BENCH" play "$DIR/h264_250.avi" 250 2>/dev/null)
    cpu=$(echo "$out" | field play_cpu_ms)
    last="$(echo "$out" | field on_time) of $(echo "$out" | field shown) on time, latest $(echo "$out" | field latest_ms) ms"
    ff=$($PIN ffmpeg -threads 1 -re -benchmark -i "$DIR/h264_250.avi" -vf scale=350:262 -f null - 2>&1 |
        sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' | awk '{printf "%.1f", ($1 + $2) * 1000}')
    cpu_all+="$cpu "; ff_all+="$ff "; ratios+="$(ratio "$cpu" "$ff")"$'\n'
done
rm_=$(echo -n "$ratios" | median)
row "| real-time play, 250 frames H.264 ($last) | $(echo $cpu_all | tr ' ' '\n' | median) ms CPU | ffmpeg -re: $(echo $ff_all | tr ' ' '\n' | median) ms CPU | $rm_ | ≤ 1.0 | $(awk -v r="$rm_" 'BEGIN {print (r <= 1.0 ? "met" : "MISSED")}') |"
fi

# ---- picture quality -------------------------------------------------------------------------
IDEAL="scale=iw:ih:flags=lanczos+accurate_rnd+full_chroma_int+full_chroma_inp,format=rgb24"
quality() {   # label, file
    local f=$DIR/$2 w h size
    size=$($PIN "$BENCH" capture "$f" 1 "$DIR/q_fx.rgb" 2>/dev/null | field size)
    w=${size%x*}; h=${size#*x}
    ffmpeg -v error -y -i "$f" \
        -vf "$IDEAL,scale=$w:$h:flags=lanczos" -f rawvideo -pix_fmt rgb24 "$DIR/q_ideal.rgb"
    local q n
    q=$("$BENCH" compare "$DIR/q_fx.rgb" "$DIR/q_ideal.rgb" "$w" "$h")
    # The same check sees a wrong frame: the ideal of the next frame.
    ffmpeg -v error -y -i "$f" \
        -vf "select=gte(n\,1),$IDEAL,scale=$w:$h:flags=lanczos" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$DIR/q_ideal.rgb"
    n=$("$BENCH" compare "$DIR/q_fx.rgb" "$DIR/q_ideal.rgb" "$w" "$h" | field mad_mean)
    local worst mean
    worst=$(echo "$q" | field mad_worst); mean=$(echo "$q" | field mad_mean)
    row "| picture quality, $1 → $size | worst channel MAD: mean $mean, worst picture $worst | neighbouring frame: $n | | ≤ 2 | $(awk -v w="$worst" 'BEGIN {print (w <= 2 ? "met" : "MISSED")}') |"
    rm -f "$DIR/q_fx.rgb" "$DIR/q_ideal.rgb"
}
if section quality; then
for c in m4 h264 mjpeg raw; do quality "$c 640 × 480" ${c}_200.avi; done
quality "h264 1280 × 720" h264_720_200.avi
quality "m4 1280 × 720" m4_720_200.avi
fi

echo
echo "Summary:"
printf '%s\n' "${TABLE[@]}"
if [ -z "${KEEP:-}" ]; then rm -rf "$DIR"; fi
