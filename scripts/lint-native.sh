#!/bin/bash
# Checks the native code: clang-format on every C++ file under src/, then
# clang-tidy (.clang-tidy) on the sandbox build's compile units of src/. The
# build is a unity build, so most units are batches that include several
# sources; all of them are read as one unit, so the system headers are read
# once, and findings still name the source file. Exits non-zero on any finding.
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

# The batches are read as one translation unit: the checks walk every
# declaration, those of Boost, GTK and WebKit included, so each batch of its
# own cost about three times as much. They compile together (a unity build
# already asks that of the sources in a target), and they share their
# options but for the include folders, which are joined. The sources kept
# out of the batches are read on their own.
mapfile -t batches < <(printf '%s\n' "${units[@]}" | grep -F '/Unity/')
mapfile -t alone < <(printf '%s\n' "${units[@]}" | grep -v -F '/Unity/')
together=build/sandbox/lint/all-of-src.cxx
mkdir -p "$(dirname "$together")"
{
    echo "// Written by scripts/lint-native.sh: every unity batch of src/, for clang-tidy."
    for batch in "${batches[@]}"; do
        echo "// NOLINTNEXTLINE(bugprone-suspicious-include)"
        echo "#include \"$batch\""
    done
} >"$together"
# Each option once, in the order the units first give it.
mapfile -t options < <(jq -r '.[] | select(.file | IN($ARGS.positional[])) | .command' \
    "$database" --args "${batches[@]}" \
    | grep -oE -- '(-isystem [^ ]+|-I[^ ]+|-D[^ ]+|-std=[^ ]+|-pthread|-O[0-9s])' | awk '!seen[$0]++')
read -ra together_options <<<"${options[*]}"

echo "clang-tidy: ${#batches[@]} unity batches as one unit, ${#alone[@]} more"
# Clang's own "N warnings generated." counts every suppressed warning in
# system headers too; only the findings are worth reading.
{
    clang-tidy --quiet "$together" -- "${together_options[@]}" &
    tidy_together=$!
    tidy_alone=0
    if [ "${#alone[@]}" -gt 0 ]; then
        clang-tidy -p build/sandbox --quiet "${alone[@]}" || tidy_alone=1
    fi
    wait "$tidy_together" && [ "$tidy_alone" -eq 0 ]
} 2>&1 | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$'
if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "clang-tidy: findings above" >&2
    status=1
fi

exit "$status"
