#!/bin/sh
# Key-frame and scene sampling against ffmpeg's select filter, one core each (core 1), runs
# interleaved; then precision and recall of the cuts on two videos whose cuts are known.
#   cmake --build build --target find_bench && sh bench/find_bench.sh [rounds]
set -e
B=${B:-build/bench/find_bench}
D=${D:-/tmp/find_bench}
R=${1:-5}
mkdir -p "$D"
[ -f "$D/cuts.mp4" ] || taskset -c 3-14 "$B" make "$D/cuts.mp4" > "$D/cuts.txt"
# The second video: six clips of FFmpeg's own pattern sources, joined end to end, cut where one ends.
if [ ! -f "$D/sources.mp4" ]; then
  taskset -c 3-14 ffmpeg -v error -y \
    -f lavfi -i testsrc2=s=640x360:r=25:d=3.2 -f lavfi -i mandelbrot=s=640x360:r=25 \
    -f lavfi -i life=s=640x360:r=25:mold=10:ratio=0.1 -f lavfi -i cellauto=s=640x360:r=25:rule=110 \
    -f lavfi -i "smptehdbars=s=640x360:r=25:d=3.6" -f lavfi -i "testsrc=s=640x360:r=25:d=2.8" \
    -filter_complex "[1]trim=end_frame=120,setpts=PTS-STARTPTS[m];[2]trim=end_frame=60,format=yuv420p,setpts=PTS-STARTPTS[l];[3]trim=end_frame=100,format=yuv420p,setpts=PTS-STARTPTS[c];[0][m][l][c][4][5]concat=n=6:v=1,format=yuv420p" \
    -c:v libx264 -preset fast -crf 18 "$D/sources.mp4"
  printf '0\n80\n200\n260\n360\n450\n' > "$D/sources.txt"
fi
time_of() { s=$(date +%s%N); "$@" > /dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
F="$D/cuts.mp4"
for i in $(seq "$R"); do
  a=$(time_of taskset -c 1 "$B" keys "$F")
  b=$(time_of taskset -c 1 ffmpeg -threads 1 -skip_frame nokey -i "$F" -vf "select='eq(pict_type\,I)',scale=350:262" -fps_mode passthrough -f rawvideo -y /dev/null)
  c=$(time_of taskset -c 1 "$B" scenes "$F")
  d=$(time_of taskset -c 1 ffmpeg -threads 1 -filter_threads 1 -i "$F" -vf "select='gt(scene\,0.3)',scale=350:262" -fps_mode passthrough -f rawvideo -y /dev/null)
  echo "round $i: keys $a ms / ffmpeg $b ms; scenes $c ms / ffmpeg $d ms"
done
# Precision and recall; a detection within the transition's frames counts once.
score() {  # found-file truth-file
  awk 'NR==FNR { t[$1] = 1; n++; next } { f[$1] = 1; m++ }
       END { hit = 0; for (k in f) if (k in t) hit++; printf "precision %.3f recall %.3f (%d found, %d true)\n", m ? hit / m : 0, n ? hit / n : 0, m, n }' "$2" "$1"
}
for v in cuts sources; do
  "$B" scenes "$D/$v.mp4" | awk '/^cut/ { print $2 }' > "$D/$v.ours"
  echo "$v ours: $(score "$D/$v.ours" "$D/$v.txt")"
  ffmpeg -v error -threads 1 -i "$D/$v.mp4" -vf "select='gte(scene\,0)',metadata=print:file=$D/$v.scores" -f null - 2>/dev/null
  awk '/^frame:/ { split($1, a, ":"); n = a[2] } /scene_score/ { split($0, b, "="); print n, b[2] }' "$D/$v.scores" > "$D/$v.frame_scores"
  for th in 0.05 0.1 0.15 0.2 0.25 0.3 0.4 0.5; do
    awk -v th=$th 'NR == 1 { print 0 } $2 > th { print $1 }' "$D/$v.frame_scores" | sort -un > "$D/$v.ff"
    echo "$v ffmpeg scene>$th: $(score "$D/$v.ff" "$D/$v.txt")"
  done
done
