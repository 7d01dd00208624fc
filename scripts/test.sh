#!/bin/bash
# Runs every test: native unit tests (CTest), page tests (Vitest + jsdom),
# the sandbox service's tests, the page in real Chromium, the Debian package,
# the real program end to end under Xvfb, and the development build against
# the Vite dev server. Installs what is missing first.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1
scripts/build.sh sandbox || exit 1

passed=0
failed=0
failed_suites=()

suite() {
    local name=$1
    shift
    echo
    echo "=== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failed_suites+=("$name")
    fi
}

suite "native unit tests" ctest --preset sandbox
suite "native lint (clang-format, clang-tidy)" scripts/lint-native.sh
suite "native unit tests under AddressSanitizer and UBSan" bash -c 'scripts/build.sh asan && ctest --preset asan'
suite "fuzz harnesses over their corpus, and a few seconds of fuzzing each" scripts/fuzz.sh --check
suite "lint (ESLint: recommended rules, no import cycles)" npx eslint .
suite "page unit tests" npx vitest run --config ui/vite.config.js
suite "sandbox service tests" npm run --silent test:sandbox
suite "page in Chromium" npx vitest run --config ui/test/browser/vitest.config.js
suite "page in WebKitGTK (streamed code drawn as the whole block)" node --test tests/webkit/
suite "Debian package (layout, desktop-file-validate, appstreamcli, lintian)" node --test tests/package/
# The end-to-end suites share the sandbox service's fixed port: one at a time.
suite "real program end to end" flock /tmp/nomari-e2e.lock node --test --test-concurrency=1 tests/e2e/
suite "development build with the Vite dev server" \
    bash -c 'scripts/build.sh dev && flock /tmp/nomari-e2e.lock node --test tests/dev/'

echo
if [ "$failed" -gt 0 ]; then
    printf 'failed: %s\n' "${failed_suites[@]}"
fi
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
