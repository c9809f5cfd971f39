#!/usr/bin/env bash
# Short fuzzing run: fixtures as seeds, plus the real corpus when it is there.
set -eu
fuzzer=$1 seeder=$2 work=$3 corpus=$4 seconds=${5:-20}
rm -rf "$work"
mkdir -p "$work/new" "$work/seeds"
"$seeder" "$work/seeds"
dirs=("$work/new" "$work/seeds")
if [ -d "$corpus" ]; then
    dirs+=("$corpus")
else
    echo "AVI corpus not found at $corpus: fuzzing from the fixtures only"
fi
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=1024 \
    -print_final_stats=1 "${dirs[@]}"
