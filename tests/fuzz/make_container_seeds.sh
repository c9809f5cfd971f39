#!/usr/bin/env bash
# The MP4, MOV, MKV and WebM seeds of the mutation sweep, made with this machine's ffmpeg from
# its own test pictures and tones: small (64 x 48, two seconds) so that a sampled run under the
# sanitizers stays short, in the shapes the damage makers know (sample tables with and without
# reordering, the index at the front or the end, edit lists, fragments; Matroska with and
# without cues, laced sound beside the picture).
# usage: tests/fuzz/make_container_seeds.sh <folder>
set -eu
out=$1
mkdir -p "$out"
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed for the container seeds" >&2; exit 2; }
picture="-f lavfi -i testsrc2=size=64x48:rate=15:duration=2"
sound="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"
make() {
    name=$1
    shift
    # Bit-exact and on one thread, so that the same seeds come out on every run.
    if ! ffmpeg -nostdin -v error -y -threads 1 "$@" -fflags +bitexact -flags +bitexact -threads 1 "$out/$name" 2>"$out/$name.log"; then
        echo "seed $name not made: $(head -c 300 "$out/$name.log")" >&2
        rm -f "$out/$name"
    fi
    rm -f "$out/$name.log"
}
x264="-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p"
make h264_b.mp4 $picture $x264 -bf 2
make h264_b_front.mp4 $picture $x264 -bf 3 -movflags +faststart
make h264_sound.mp4 $picture $sound $x264 -bf 2 -c:a aac -b:a 16k -shortest
make h264_frag.mp4 $picture $x264 -bf 2 -movflags frag_keyframe+empty_moov+default_base_moof
make h264_late.mp4 $picture $x264 -bf 2 -output_ts_offset 3600
make mpeg4.mov $picture $sound -c:v mpeg4 -g 8 -bf 1 -c:a pcm_s16le -shortest
make mjpeg.mov $picture -c:v mjpeg -q:v 8
make mpeg4_frag.mov $picture -c:v mpeg4 -g 8 -movflags frag_keyframe+empty_moov
make h264_b.mkv $picture $x264 -bf 2
make h264_nocues.mkv $picture $sound $x264 -bf 2 -c:a libvorbis -shortest -cues_to_front 0 -reserve_index_space 0 -write_crc32 0
make mpeg4.mkv $picture -c:v mpeg4 -g 8 -bf 1
make vp9.mkv $picture -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10
make vp8.webm $picture $sound -c:v libvpx -deadline realtime -cpu-used 8 -g 10 -c:a libopus -b:a 16k -shortest
make vp9_cues.webm $picture -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10 -cues_to_front 1
make vp9_late.webm $picture -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10 -output_ts_offset 1000000
