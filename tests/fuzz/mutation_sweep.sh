#!/usr/bin/env bash
# Mutation sweep, run by hand (not in CI): damaged copies of seed files, each taken through the
# real main window offscreen (open, sample at n = 1 and 7, preview) in its own process, in the
# sanitizer build. The seeds: the AVI corpus files and the writer's fixtures (kinds "avi"), or
# MP4, MOV, MKV and WebM files made by ffmpeg here (kinds "containers"), or both ("all").
# Counts crashes, sanitizer reports, hangs, peak memory, messages that do not name the file,
# refused files and of those the ones ffprobe reads whole, opens with nothing to show and
# nothing said, and captures with fewer pictures than ffprobe decodes frames and nothing said.
# usage: tests/fuzz/mutation_sweep.sh <build dir> <corpus dir> <work dir> [files=1200] [jobs=4] [seed=1] [kinds=avi]
set -eu
build=$(realpath "$1") corpus=$2 work=$3 count=${4:-1200} jobs=${5:-4} seed=${6:-1} kinds=${7:-avi}
here=$(cd "$(dirname "$0")" && pwd)
runner=$build/tests/fuzz/sweep_runner
mutate=$build/tests/fuzz/sweep_mutate
seeder=$build/tests/fuzz/video_device_fuzz_seeds
for tool in "$runner" "$mutate"; do
    [ -x "$tool" ] || { echo "missing $tool: build the tests in $build first" >&2; exit 2; }
done
command -v ffprobe >/dev/null || { echo "ffprobe is needed as the anchor" >&2; exit 2; }

case $kinds in avi|containers|all) ;; *) echo "kinds: avi, containers or all" >&2; exit 2 ;; esac

rm -rf "$work"
mkdir -p "$work/seeds" "$work/logs"
work=$(realpath "$work")
if [ "$kinds" != containers ]; then
    if [ -x "$seeder" ]; then
        "$seeder" "$work/seeds" >/dev/null
    else
        echo "no $seeder (a clang build makes it): fixtures left out" >&2
    fi
    if [ -d "$corpus" ]; then
        # Small files only: a long video sampled at rate 1 takes 201 decodes under the sanitizers.
        find "$corpus" -maxdepth 1 -type f -name '*.avi' -size -400000c -exec cp {} "$work/seeds/" \;
    else
        echo "AVI corpus not found at $corpus: fixtures only" >&2
    fi
fi
[ "$kinds" = avi ] || "$here/make_container_seeds.sh" "$work/seeds"
"$mutate" "$work/files" "$count" "$seed" $(find "$work/seeds" -maxdepth 1 -type f | sort)

export RUNNER=$runner LOGS=$work/logs
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$here/../lsan.supp
one() {
    f=$1 name=$(basename "$1")
    start=$(date +%s%N)
    set +e
    timeout -k 5 60 "$RUNNER" "$f" >"$LOGS/$name.out" 2>"$LOGS/$name.err"
    rc=$?
    set -e
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    kind=ok
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then kind=hang
    elif grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' "$LOGS/$name.err"; then kind=sanitizer
    elif [ $rc -ne 0 ] || ! grep -q '^RESULT' "$LOGS/$name.out"; then kind=crash
    fi
    result=$(grep '^RESULT' "$LOGS/$name.out" | head -1 | cut -f2-)
    refused=no
    case "$result" in *header=refused*|*open_error=1*) refused=yes ;; esac
    probe=-
    if [ "$kind" = ok ]; then
        # ffprobe reads the file whole: decodes every video frame without an error.
        set +e
        frames=$(timeout 60 ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
                 -of csv=p=0 "$f" 2>"$LOGS/$name.probe")
        prc=$?
        set -e
        frames=${frames%%,*}
        if [ $prc -eq 0 ] && [ ! -s "$LOGS/$name.probe" ] && [ -n "$frames" ] && [ "$frames" != N/A ] && [ "$frames" -gt 0 ]; then
            probe=whole:$frames
        elif [ $prc -eq 0 ] && [ -n "$frames" ] && [ "$frames" != N/A ] && [ "$frames" -gt 0 ]; then
            probe=errors:$frames
        else
            probe=none
        fi
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$kind" "$ms" "$refused" "$probe" "$result"
}
export -f one
started=$(date +%s)
find "$work/files" -name 'm[0-9]*' | sort | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} >"$work/results.tsv"
took=$(( $(date +%s) - started ))

python3 - "$work" "$took" <<'EOF'
import sys, statistics, collections
work, took = sys.argv[1], int(sys.argv[2])
rows = [l.rstrip('\n').split('\t') for l in open(work + '/results.tsv')]
kinds = collections.Counter(r[1] for r in rows)
fields = lambda r: dict(kv.split('=', 1) for kv in r[5:] if '=' in kv)
hwm = sorted(int(fields(r).get('hwm_kib', 0)) for r in rows if fields(r).get('hwm_kib'))
header_refused = [r for r in rows if fields(r).get('header') == 'refused']
device_refused = [r for r in rows if fields(r).get('header') == 'read' and fields(r).get('open_error') == '1']
def whole(rs): return sum(1 for r in rs if r[4].startswith('whole'))
def probed(r):
    return int(r[4].split(':')[1]) if ':' in r[4] else 0
opened = [r for r in rows if r[1] == 'ok' and r[3] == 'no']
unnamed = [r for r in rows if int(fields(r).get('unnamed', 0)) > 0]
silent_empty = [r for r in opened if int(fields(r).get('n1', -1)) <= 0 and fields(r).get('notice1') != '1'
                and fields(r).get('errors') == '0']
short = [r for r in opened if 0 <= int(fields(r).get('n1', -1)) < min(probed(r), 201) and fields(r).get('notice1') != '1']
ms = sorted(int(r[2]) for r in rows)
print(f"files: {len(rows)} in {took} s")
print(f"crashes: {kinds['crash']}  sanitizer reports: {kinds['sanitizer']}  hangs (60 s): {kinds['hang']}")
if hwm:
    print(f"peak memory per run (VmHWM, MiB): median {statistics.median(hwm)/1024:.0f}, max {hwm[-1]/1024:.0f}")
print(f"time per file (ms): median {statistics.median(ms):.0f}, max {ms[-1]}")
print(f"refused by the header reader: {len(header_refused)}, of those ffprobe reads whole: {whole(header_refused)}")
print(f"header read, refused by the video device: {len(device_refused)}, of those ffprobe reads whole: {whole(device_refused)}")
print(f"messages that do not name the file: {len(unnamed)}")
print(f"opened with nothing to show and nothing said: {len(silent_empty)}")
print(f"captures at n = 1 short of what ffprobe decodes, nothing said: {len(short)}")
for r in rows:
    if r[1] != 'ok':
        print("  ", r[1], r[0])
for r in unnamed:
    print("   unnamed:", r[0], fields(r).get('unnamed_error'))
for r in silent_empty:
    print("   silent empty:", r[0])
for r in short:
    print("   short:", r[0], "n1", fields(r).get('n1'), "ffprobe", r[4])
for r in device_refused:
    if r[4].startswith('whole'):
        print("   device refused, ffprobe whole:", r[0], r[4], fields(r).get('first_error'))
for r in header_refused:
    if r[4].startswith('whole'):
        print("   header refused, ffprobe whole:", r[0], r[4])
EOF
