#!/usr/bin/env bash
# Fuzzing run of the container device from small MP4, MOV, MKV and WebM fixtures.
# usage: container_device_fuzz.sh <fuzzer> <seeder> <work folder> [seconds] [libFuzzer options...]
set -eu
fuzzer=$1 seeder=$2 work=$3 seconds=${4:-20}
shift 4 || shift $#
rm -rf "$work"
mkdir -p "$work/new" "$work/seeds" "$work/artifacts"
"$seeder" "$work/seeds"
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" "$work/new" "$work/seeds"
