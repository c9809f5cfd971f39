#!/usr/bin/env bash
# Fuzzing run of the video device: fixture videos as seeds, plus the small files of the real
# corpus when it is there (large ones would only slow every execution down).
# usage: video_device_fuzz.sh <fuzzer> <seeder> <work folder> <corpus folder> [seconds] [libFuzzer options...]
set -eu
fuzzer=$1 seeder=$2 work=$3 corpus=$4 seconds=${5:-30}
shift 5 || shift $#
max_bytes=307200
rm -rf "$work"
mkdir -p "$work/new" "$work/seeds" "$work/artifacts"
"$seeder" "$work/seeds"
if [ -d "$corpus" ]; then
    find "$corpus" -maxdepth 1 -type f -name '*.avi' -size -"$max_bytes"c -exec cp {} "$work/seeds/" \;
else
    echo "AVI corpus not found at $corpus: fuzzing from the fixtures only"
fi
exec "$fuzzer" -max_total_time="$seconds" -max_len="$max_bytes" -timeout=10 -rss_limit_mb=2048 \
    -dict="$(dirname "$0")/video_device_fuzz.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" "$work/new" "$work/seeds"
