#!/bin/bash
# Checks the native code: clang-format on every C++ file under src/, then
# clang-tidy (.clang-tidy) on the sandbox build's compile units of src/, two
# at a time. The build is a unity build, so most units are batches that
# include several sources: the system headers are read once per batch, and
# findings still name the source file. Exits non-zero on any finding.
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

# The units of src/ this platform compiles (the macOS ones are not): the
# unity batches CMake wrote for src/'s targets, and the sources kept out of
# them. nomari-dev compiles the program's own sources again.
root=$(pwd -P)
mapfile -t units < <(jq -r '.[].file' "$database" | grep -E "^$root/(src|build/sandbox/src)/" \
    | grep -v -F '/nomari-dev.dir/' | sort -u)
if [ "${#units[@]}" -eq 0 ]; then
    echo "clang-tidy: $database lists no file under $PWD/src" >&2
    exit 1
fi
echo "clang-tidy: ${#units[@]} units"
# Clang's own "N warnings generated." counts every suppressed warning in
# system headers too; only the findings are worth reading.
printf '%s\0' "${units[@]}" | xargs -0 -P2 -n1 clang-tidy -p build/sandbox --quiet 2>&1 \
    | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$'
if [ "${PIPESTATUS[1]}" -ne 0 ]; then
    echo "clang-tidy: findings above" >&2
    status=1
fi

exit "$status"
