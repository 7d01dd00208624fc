#!/bin/bash
# Runs every test: native unit tests (CTest), page tests (Vitest + jsdom),
# the sandbox service's tests, the page in real Chromium, the Debian package,
# the real program end to end under Xvfb, and the development build against
# the Vite dev server. Installs what is missing first.
set -uo pipefail
cd "$(dirname "$0")/.."

# CPU seconds (user + system) of this shell's finished children so far,
# read into a variable: `times` in a command substitution would report the
# subshell's children, none. Every step runs in the foreground, so its
# processes are counted once they have been waited for.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu=0
read_children_cpu() {
    times >"$times_file"
    children_cpu=$(awk 'NR == 2 {
        total = 0
        for (i = 1; i <= 2; i++) {
            split($i, part, "m")
            total += part[1] * 60 + part[2]
        }
        printf "%.1f", total
    }' "$times_file")
}

difference() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'
}

timings=()
run_start=$(date +%s.%N)

# Runs a step and records its wall and CPU time.
timed() {
    local name=$1
    shift
    local wall_before cpu_before status
    wall_before=$(date +%s.%N)
    read_children_cpu
    cpu_before=$children_cpu
    "$@"
    status=$?
    local wall cpu
    wall=$(difference "$(date +%s.%N)" "$wall_before")
    read_children_cpu
    cpu=$(difference "$children_cpu" "$cpu_before")
    timings+=("$(printf '%8.1f s wall %8.1f s CPU  %s' "$wall" "$cpu" "$name")")
    echo "--- $name: ${wall%.*} s wall, ${cpu} s CPU"
    return $status
}

timed "install what is missing" scripts/install-deps.sh || exit 1
# One build for every suite: the sanitizer build holds the program, its unit
# tests, the fuzz harnesses, the WebKitGTK page runner and the credential-store
# probe, so the end-to-end tests run the program under the sanitizers too.
timed "build (under AddressSanitizer and UBSan: the program, its tests and fuzz harnesses)" \
    scripts/build.sh asan all nomari-dev || exit 1
build=$(pwd)/build/asan
export NOMARI_BINARY=$build/nomari
export NOMARI_DEV_BINARY=$build/nomari-dev
export NOMARI_PAGE_RUNNER=$build/tests/webkit/nomari_page_runner
export NOMARI_SECRET_STORE_PROBE=$build/tests/platform/secret_store_probe

passed=0
failed=0
failed_suites=()

suite() {
    local name=$1
    shift
    echo
    echo "=== $name"
    if timed "$name" "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failed_suites+=("$name")
    fi
}

suite "native lint (clang-format, clang-tidy)" scripts/lint-native.sh
suite "native unit tests (under AddressSanitizer and UBSan)" ctest --preset asan
suite "fuzz harnesses over their corpus, and a few seconds of fuzzing each" scripts/fuzz.sh --check
suite "lint (ESLint: recommended rules, no import cycles)" npx eslint .
suite "page unit tests" npx vitest run --config ui/vite.config.js
suite "sandbox service tests" npm run --silent test:sandbox
suite "page in Chromium" npx vitest run --config ui/test/browser/vitest.config.js
# The programs below are the sanitizer build's. GTK, GLib and WebKit keep
# some allocations until exit on purpose, which LeakSanitizer would report;
# the native unit tests keep leak detection.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
suite "page in WebKitGTK (streamed code drawn as the whole block)" node --test tests/webkit/
suite "Debian package (layout, desktop-file-validate, appstreamcli, lintian)" node --test tests/package/
# The end-to-end suites share the sandbox service's fixed port: one at a time.
suite "real program end to end" flock /tmp/nomari-e2e.lock node --test --test-concurrency=1 tests/e2e/
suite "development build with the Vite dev server" flock /tmp/nomari-e2e.lock node --test tests/dev/

echo
echo "Time per step:"
printf '%s\n' "${timings[@]}"
read_children_cpu
printf '%8.1f s wall %8.1f s CPU  total\n' "$(difference "$(date +%s.%N)" "$run_start")" "$children_cpu"
echo
if [ "$failed" -gt 0 ]; then
    printf 'failed: %s\n' "${failed_suites[@]}"
fi
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
