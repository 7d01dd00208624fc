#!/bin/bash
# Checks the native code: clang-format on every C++ file under src/, then
# clang-tidy (.clang-tidy) on each src/ source file the sandbox build
# compiles, two at a time. Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0

echo "clang-format"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.hpp')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "clang-format: run clang-format -i on the files above" >&2
    status=1
fi

# clang-tidy reads the compile commands of the sandbox build; configuring is
# enough, as no header it needs is made by the build itself.
database=build/sandbox/compile_commands.json
if [ ! -f "$database" ]; then
    flock /tmp/nomari-build.lock cmake --preset sandbox >/dev/null || exit 1
fi

# The source files of src/ this platform compiles (the macOS ones are not).
mapfile -t units < <(jq -r '.[].file' "$database" | grep -F "$(pwd -P)/src/" | sort -u)
if [ "${#units[@]}" -eq 0 ]; then
    echo "clang-tidy: $database lists no file under $PWD/src" >&2
    exit 1
fi
echo "clang-tidy: ${#units[@]} files"
# Clang's own "N warnings generated." counts every suppressed warning in
# system headers too; only the findings are worth reading.
printf '%s\0' "${units[@]}" | xargs -0 -P2 -n1 clang-tidy -p build/sandbox --quiet 2>&1 \
    | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$'
if [ "${PIPESTATUS[1]}" -ne 0 ]; then
    echo "clang-tidy: findings above" >&2
    status=1
fi

exit "$status"
