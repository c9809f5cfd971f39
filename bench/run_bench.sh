#!/usr/bin/env bash
# Framorix beside ffmpeg / libav on the same files, in one run: sampling, opening, memory, play,
# the picture quality check, and MP4 / MKV / WebM beside AVI. Pinned rows run on one core (taskset), every row interleaves
# Framorix and its anchor (A B A B) and reports the median of the per-round ratios.
#   bench/run_bench.sh [build-dir]
#   ROUNDS=3 CORE=2 BENCH_DIR=/tmp/framorix-bench/device QUICK=1 (skip the big opening files)
#   KEEP=1 keeps the inputs (they are deleted at the end otherwise)
#   ONLY="sampling allcores open memory play quality containers" runs only the sections named
#   BENCH_TIMEOUT=120 ends a Framorix run that takes longer (seconds); its row then reads nan
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
DIR=${BENCH_DIR:-/tmp/framorix-bench/device}
ROUNDS=${ROUNDS:-3}
CORE=${CORE:-2}
PIN="taskset -c $CORE"
ONLY=${ONLY:-sampling allcores open memory play quality containers}
section() { [[ " $ONLY " == *" $1 "* ]]; }
avi_sections() { section sampling || section allcores || section open || section memory || section play || section quality; }

if ! command -v ffmpeg >/dev/null; then
    echo "installing the ffmpeg command" >&2
    apt-get install -y ffmpeg >/dev/null
fi
CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_DIR=${CCACHE_DIR:-/work/.ccache} \
    cmake --build "$BUILD" --target framorix_bench >/dev/null
BENCH=$BUILD/bench/framorix_bench
# A run that hangs must not hold up the rest.
FXB=(timeout -k 10 "${BENCH_TIMEOUT:-120}" "$BENCH")
export QT_QPA_PLATFORM=offscreen
mkdir -p "$DIR"
# The page cache of a file in memory cannot be dropped.
if [ "$(stat -f -c %T "$DIR")" = tmpfs ]; then echo "warning: $DIR is on tmpfs, the cold opens are warm" >&2; fi

# ---- inputs -------------------------------------------------------------------------------
make_input() {   # name, then ffmpeg output options
    local name=$1; shift
    [ -s "$DIR/$name" ] || ffmpeg -v error -y "$@" "$DIR/$name"
}
src() { echo "-f lavfi -i testsrc2=size=$1:rate=25 -frames:v $2"; }
if avi_sections; then
for n in 200 600 2000; do
    make_input m4_$n.avi $(src 640x480 $n) -c:v mpeg4 -q:v 3 -bf 2
    make_input h264_$n.avi $(src 640x480 $n) -c:v libx264 -bf 3 -pix_fmt yuv420p
    make_input mjpeg_$n.avi $(src 640x480 $n) -c:v mjpeg -q:v 3 -pix_fmt yuvj420p
    make_input raw_$n.avi $(src 640x480 $n) -c:v rawvideo -pix_fmt bgr24
done
fi
for n in 200 2000; do
    if avi_sections || section containers; then
        make_input h264_720_$n.avi $(src 1280x720 $n) -c:v libx264 -bf 3 -pix_fmt yuv420p
    fi
    avi_sections && make_input m4_720_$n.avi $(src 1280x720 $n) -c:v mpeg4 -q:v 3 -bf 2
done
if avi_sections; then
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
fi

# ---- helpers ------------------------------------------------------------------------------
field() { sed -n "s/.*$1=\([0-9.x]*\).*/\1/p"; }
# A run that failed gives no figure: the median skips it, a ratio with it is none, its verdict nan.
median() { awk '$1 ~ /^[0-9.]+$/' | sort -g | awk '{a[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || a == "nan" || b == "" || b == "nan" || b <= 0) print ""; else printf "%.3f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r == "" || r == "nan" ? "nan" : r <= t ? "met" : "MISSED")}'; }
ff_rtime() {   # pin-prefix, threads option, file, step, size -> ms
    local pin=$1 thr=$2 f=$3 step=$4 size=$5
    $pin ffmpeg $thr -benchmark -i "$f" -vf "select=not(mod(n\,$step)),scale=${size/x/:}" -fps_mode passthrough \
        -frames:v 201 -f rawvideo -pix_fmt bgr24 -y /dev/null 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' |
        awk '{printf "%.1f", $1 * 1000}' || true
}

TABLE=()
row() { TABLE+=("$1"); echo "$1"; }

# Sampling: Framorix's capture against ffmpeg select+scale (or the floor file) on the same input.
capture_row() {   # label, file, step, anchor-file, anchor-step, pinned(1/0), target
    local label=$1 f=$DIR/$2 step=$3 af=$DIR/$4 astep=$5 pinned=$6 target=$7
    local pin="" thr=""
    if [ "$pinned" = 1 ]; then pin=$PIN; thr="-threads 1"; fi
    local fx_all="" ff_all="" ratios="" short=""
    for _ in $(seq "$ROUNDS"); do
        local out ms size ff pictures
        out=$($pin "${FXB[@]}" capture "$f" "$step" 2>/dev/null) || true
        ms=$(echo "$out" | field capture_ms)
        size=$(echo "$out" | field size)
        pictures=$(echo "$out" | field pictures)
        # A capture that stopped short would look fast.
        if [ -n "$ms" ] && [ "${pictures:-0}" -lt 200 ]; then short=" (only $pictures pictures)"; ms=""; fi
        [ -n "$size" ] && ff=$(ff_rtime "$pin" "$thr" "$af" "$astep" "$size") || ff=""
        fx_all+="$ms "; ff_all+="$ff "
        ratios+="$(ratio "$ms" "$ff")"$'\n'
    done
    local fxm ffm rm
    fxm=$(echo $fx_all | tr ' ' '\n' | median); ffm=$(echo $ff_all | tr ' ' '\n' | median)
    rm=$(echo -n "$ratios" | median)
    row "| $label$short | $fxm ms | $ffm ms | $rm | ≤ $target | $(verdict "$rm" "$target") |"
}

# Opening, cold: each run drops the file from the page cache first (posix_fadvise DONTNEED after
# fdatasync, no root needed). Framorix: dialog accepted -> frame 0 painted; libav: open (with
# "info": + find_stream_info) + first picture decoded and scaled, in process.
fx_open() { $PIN "${FXB[@]}" open "$1" cold 2>/dev/null | field open_ms || true; }
lv_open() { $PIN "${FXB[@]}" libav-open "$1" cold ${2:-} 2>/dev/null | field libav_open_ms || true; }
open_row() {   # label, file, target
    local label=$1 f=$DIR/$2 target=$3 fx_all="" lv_all="" ratios=""
    for _ in $(seq "$ROUNDS"); do
        local fx lv
        fx=$(fx_open "$f")
        lv=$(lv_open "$f")
        fx_all+="$fx "; lv_all+="$lv "
        ratios+="$(ratio "$fx" "$lv")"$'\n'
    done
    local fxm lvm rm
    fxm=$(echo $fx_all | tr ' ' '\n' | median); lvm=$(echo $lv_all | tr ' ' '\n' | median)
    rm=$(echo -n "$ratios" | median)
    OPEN_MS[$2]=$fxm
    row "| $label | $fxm ms | $lvm ms | $rm | ≤ $target | $(verdict "$rm" "$target") |"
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
tz=$(fx_open "$DIR/trailing_zeros.avi")
row "| open → frame 0, 3 frames + 4 GiB of zeros | $tz ms | (ffprobe walks the zeros for about a minute) | | at once | |"
fi

# ---- memory ----------------------------------------------------------------------------------
section memory &&
for c in m4 h264 mjpeg raw; do
    out=$($PIN "${FXB[@]}" capture "$DIR/${c}_200.avi" 1 2>/dev/null)
    idle=$(echo "$out" | field rss_idle_kb); after=$(echo "$out" | field rss_after_kb); pics=$(echo "$out" | field pictures_kb)
    growth=$((after - idle))
    row "| memory, 200 pictures, $c | +$((growth / 1024)) MiB resident | $((pics / 1024)) MiB of 24-bit pixels | $(ratio $growth $pics) | ≤ 1.1 | $(awk -v g=$growth -v p=$pics 'BEGIN {print (g <= 1.1 * p ? "met" : "MISSED")}') |"
done

# ---- play ------------------------------------------------------------------------------------
if section play; then
cpu_all="" ff_all="" ratios="" last=""
for _ in $(seq "$ROUNDS"); do
    out=$($PIN "${FXB[@]}" play "$DIR/h264_250.avi" 250 2>/dev/null)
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
    size=$($PIN "${FXB[@]}" capture "$f" 1 "$DIR/q_fx.rgb" 2>/dev/null | field size)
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

# ---- MP4, MKV and WebM beside AVI --------------------------------------------------------------
# Sampling: 1280 × 720 H.264 as the AVI rows' (x264's defaults, B-pyramid) in MP4 and Matroska,
# VP9 in WebM. Opening: a 10-second 1280 × 720 clip of about 15 MB in each and the clip looped
# to about 2 GB (WebM 1.1 GB). A loop is made just before its rows and deleted after them unless
# KEEP is set, so at most one is on disk at a time.
C=containers
vp9() { echo "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1"; }
container_inputs() {
    mkdir -p "$DIR/$C"
    local n
    for n in 200 2000; do
        make_input $C/h264_720_$n.mp4 $(src 1280x720 $n) -c:v libx264 -bf 3 -pix_fmt yuv420p
        make_input $C/h264_720_$n.mkv -i "$DIR/$C/h264_720_$n.mp4" -c copy
        make_input $C/vp9_720_$n.webm $(src 1280x720 $n) $(vp9) -b:v 4M
    done
    make_input $C/clip.mp4 $(src 1280x720 250) -c:v libx264 -preset veryfast -bf 3 -b:v 15M -pix_fmt yuv420p
    make_input $C/clip.mkv -i "$DIR/$C/clip.mp4" -c copy
    make_input $C/clip.webm $(src 1280x720 250) $(vp9) -b:v 14M -minrate 14M -maxrate 14M
    make_input $C/clip.avi -i "$DIR/$C/clip.mp4" -c copy -bsf:v h264_mp4toannexb
}
gb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf (b < 1e9 ? "%.1f MB" : "%.2f GB"), (b < 1e9 ? b / 1e6 : b / 1e9)}'; }
mid() { echo $1 | tr ' ' '\n' | median; }

# The clip and its loop, in the same rounds: open ratios against libav (with find_stream_info,
# what a player does first), and big ÷ clip for Framorix and for libav, each a median of the
# per-round ratios. MP4's index grows with its frames, so its flatness is held against libav's.
container_open_rows() {   # extension, loop size in bytes (0: none), flatness against libav's (1/0)
    local x=$1 bytes=$2 relative=$3
    local clip=$DIR/$C/clip.$x big=$DIR/$C/big.$x
    if [ -z "${QUICK:-}" ] && [ "$bytes" -gt 0 ] && [ ! -s "$big" ]; then
        local loops
        loops=$(( (bytes + $(stat -c %s "$clip") - 1) / $(stat -c %s "$clip") - 1 ))
        ffmpeg -v error -y -stream_loop "$loops" -i "$clip" -c copy "$big"
    fi
    [ "$bytes" -gt 0 ] && [ -s "$big" ] || big=""
    local oc="" lc="" ob="" lb="" r_clip="" r_big="" f_fx="" f_lv="" f_rel=""
    for _ in $(seq "$ROUNDS"); do
        local a b c d
        a=$(fx_open "$clip"); b=$(lv_open "$clip" info)
        oc+="$a "; lc+="$b "; r_clip+="$(ratio "$a" "$b")"$'\n'
        [ -n "$big" ] || continue
        c=$(fx_open "$big"); d=$(lv_open "$big" info)
        ob+="$c "; lb+="$d "; r_big+="$(ratio "$c" "$d")"$'\n'
        local ff fl
        ff=$(ratio "$c" "$a"); fl=$(ratio "$d" "$b")
        f_fx+="$ff"$'\n'; f_lv+="$fl"$'\n'; f_rel+="$(ratio "$ff" "$fl")"$'\n'
    done
    local r
    r=$(echo -n "$r_clip" | median)
    row "| open → frame 0, 10 s 720p clip, $x ($(gb "$clip")), cold | $(mid "$oc") ms | $(mid "$lc") ms | $r | ≤ 2 | $(verdict "$r" 2) |"
    [ -n "$big" ] || return 0
    r=$(echo -n "$r_big" | median)
    row "| open → frame 0, the clip looped, $x ($(gb "$big")), cold | $(mid "$ob") ms | $(mid "$lb") ms | $r | ≤ 2 | $(verdict "$r" 2) |"
    local fxf lvf
    fxf=$(echo -n "$f_fx" | median); lvf=$(echo -n "$f_lv" | median)
    if [ "$relative" = 1 ]; then
        r=$(echo -n "$f_rel" | median)
        row "| open flatness, $x: loop ÷ clip, against libav's own | $fxf | libav: $lvf | $r | ≤ 1.2 × libav's | $(verdict "$r" 1.2) |"
    else
        row "| open flatness, $x: loop ÷ clip | $fxf | libav: $lvf | $fxf | ≤ 1.2 | $(verdict "$fxf" 1.2) |"
    fi
    [ -n "${KEEP:-}" ] || rm -f "$DIR/$C/big.$x"
}

# Sampling as the AVI rows: n = 1 and 10 pinned to one core against ffmpeg -threads 1, and on all
# cores against ffmpeg's default threading.
container_sampling() {   # what, file pattern (% for the frame count), n = 10 target pinned, pinned (1/0)
    local what=$1 p=$2 t10=$3 pinned=$4 how="" t1=1.1
    [ "$pinned" = 1 ] || { how=", unpinned"; t1=1.0; t10=1.0; }
    capture_row "containers: 200 pictures, 720p $what, n = 1$how" "${p/\%/200}" 1 "${p/\%/200}" 1 "$pinned" $t1
    capture_row "containers: 200 pictures, 720p $what, n = 10 (2000 frames)$how" "${p/\%/2000}" 10 "${p/\%/2000}" 10 "$pinned" $t10
}

if section containers; then
container_inputs
for pinned in 1 0; do
    container_sampling "H.264 mp4" "$C/h264_720_%.mp4" 0.7 $pinned
    container_sampling "H.264 mkv" "$C/h264_720_%.mkv" 0.7 $pinned
    container_sampling "VP9 webm" "$C/vp9_720_%.webm" 1.05 $pinned
    container_sampling "H.264 avi (the same encoding)" "h264_720_%.avi" 0.7 $pinned
done
container_open_rows mp4 2000000000 1
container_open_rows mkv 2000000000 0
container_open_rows webm 1100000000 0
container_open_rows avi 0 0
fi

echo
echo "Summary:"
printf '%s\n' "${TABLE[@]}"
if [ -z "${KEEP:-}" ]; then rm -rf "$DIR"; fi
