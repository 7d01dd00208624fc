#!/bin/bash
# Runs the libFuzzer harnesses of fuzz/ (the `fuzz` and `asan` presets build them).
#
#   scripts/fuzz.sh [--seconds N] [--runs N] [harness...]
#       Fuzzes each harness (all when none is named) for N seconds (default
#       60) or N executions, whichever comes first, then merges the inputs
#       that found new coverage into fuzz/corpus/<harness>/. Crashing, slow
#       and out-of-memory inputs are copied there too, so that the check
#       below keeps failing until the fault is fixed.
#   scripts/fuzz.sh --check [--seconds N] [--runs N] [harness...]
#       The regression check of scripts/test.sh: every corpus input once,
#       then a short run (default 2 s, at most 100000 executions); the corpus
#       is left as it is. It runs the harnesses of the `asan` preset, the
#       build the native tests use, so that the check costs no build of its
#       own; fuzzing for longer uses the optimised `fuzz` preset.
#
# Prints one line per harness and a closing "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

mode=explore
seconds=
runs=
harnesses=()
while [ "$#" -gt 0 ]; do
    case "$1" in
    --check) mode=check ;;
    --seconds) seconds=$2; shift ;;
    --runs) runs=$2; shift ;;
    -h | --help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) harnesses+=("$1") ;;
    esac
    shift
done
if [ "$mode" = check ]; then
    seconds=${seconds:-2}
    runs=${runs:-100000}
else
    seconds=${seconds:-60}
    runs=${runs:--1}
fi

if [ "$mode" = check ]; then
    preset=asan
else
    preset=fuzz
fi
bin=build/$preset/fuzzers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! scripts/build.sh "$preset" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "the $preset build failed"
    exit 1
fi
if [ "${#harnesses[@]}" -eq 0 ]; then
    mapfile -t harnesses <"$bin/harnesses.txt"
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The fuzzed inputs stay small; the seeds of large requests run whole in the first step.
limits=(-rss_limit_mb=2048 -timeout=20)

passed=0
failed=0
for harness in "${harnesses[@]}"; do
    fuzzer="$bin/fuzz_$harness"
    corpus="fuzz/corpus/$harness"
    log="$work/$harness.log"
    if [ ! -x "$fuzzer" ] || [ ! -d "$corpus" ]; then
        printf 'FAIL  %-22s no such harness or no corpus folder %s\n' "$harness" "$corpus"
        failed=$((failed + 1))
        continue
    fi
    mkdir -p "$work/$harness/new" "$work/$harness/artifacts"

    # Every corpus input once, one at a time, so that a failure names its file.
    mapfile -t inputs < <(find "$corpus" -type f | sort)
    if ! "$fuzzer" "${limits[@]}" "${inputs[@]}" >"$log" 2>&1; then
        culprit=$(grep -o 'Running: .*' "$log" | tail -1 | sed 's/^Running: //')
        reason=$(grep -m1 -E 'property broken|terminate called|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | sed 's/^[^:]*:[0-9]*:[0-9 ]*//')
        printf 'FAIL  %-22s corpus input %s: %s\n' "$harness" "$culprit" "$reason"
        failed=$((failed + 1))
        continue
    fi

    # The artifact prefix is relative: the archive harness crashes inside a
    # chroot, where only paths relative to the working folder still lead out.
    started=$(date +%s)
    "$fuzzer" "${limits[@]}" -max_len=4096 -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
        -artifact_prefix="$(realpath --relative-to=. "$work/$harness/artifacts")/" "$work/$harness/new" "$corpus" \
        >"$log" 2>&1
    status=$?
    elapsed=$(($(date +%s) - started))
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    if [ "$status" -ne 0 ]; then
        reason=$(grep -m1 -E 'property broken|terminate called|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | sed 's/^[^:]*:[0-9]*:[0-9 ]*//')
        found=$(find "$work/$harness/artifacts" -type f | head -1)
        where=$found
        if [ "$mode" = explore ] && [ -n "$found" ]; then
            cp "$found" "$corpus/" && where="$corpus/$(basename "$found")"
        fi
        printf 'FAIL  %-22s %s executions in %s s: %s (input: %s)\n' "$harness" "${executions:-?}" "$elapsed" \
            "$reason" "${where:-none written}"
        failed=$((failed + 1))
        continue
    fi
    merged=
    if [ "$mode" = explore ]; then
        before=$(find "$corpus" -type f | wc -l)
        "$fuzzer" "${limits[@]}" -max_len=4096 -merge=1 "$corpus" "$work/$harness/new" >>"$log" 2>&1
        merged=", $(($(find "$corpus" -type f | wc -l) - before)) new corpus inputs"
    fi
    printf 'PASS  %-22s %s executions in %s s, %s corpus inputs%s\n' "$harness" "${executions:-?}" "$elapsed" \
        "${#inputs[@]}" "$merged"
    passed=$((passed + 1))
done

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
