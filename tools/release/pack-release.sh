#!/bin/sh
# Packs an app folder into the signed update archive the updater installs and
# writes the update manifest (latest.json) that points at it.
#
#   tools/release/pack-release.sh --app-dir DIR --version VERSION --url URL \
#       --secret-key FILE --target KEY [--target KEY ...] --out DIR \
#       [--public-key FILE] [--notes TEXT] [--pub-date RFC3339] [--legacy]
#
# Needs tar, gzip, jq and minisign. See docs/release.md.
set -eu
. "$(dirname "$0")/bundle.sh"

usage() {
    sed -n '2,10p' "$0" >&2
    exit 2
}

fail() {
    echo "pack-release: $*" >&2
    exit 1
}

app_dir= version= url= secret_key= public_key= out_dir= notes= pub_date= legacy= targets=
while [ $# -gt 0 ]; do
    case "$1" in
    --app-dir) app_dir=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    --secret-key) secret_key=$2; shift 2 ;;
    --public-key) public_key=$2; shift 2 ;;
    --target) targets="$targets $2"; shift 2 ;;
    --out) out_dir=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --pub-date) pub_date=$2; shift 2 ;;
    --legacy) legacy=1; shift ;;
    -h | --help) usage ;;
    *) echo "pack-release: unknown option $1" >&2; usage ;;
    esac
done
[ -n "$app_dir" ] && [ -n "$version" ] && [ -n "$url" ] && [ -n "$secret_key" ] && [ -n "$out_dir" ] \
    && [ -n "$targets" ] || usage

for tool in tar gzip jq minisign; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is needed"
done
[ -d "$app_dir" ] || fail "no app folder at $app_dir"
# The updater reads the version strictly as a semantic version.
printf '%s\n' "$version" | grep -Eq \
    '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$' \
    || fail "version $version is not a semantic version"
case "$url" in
https://* | http://127.* | http://localhost* | http://\[::1\]*) ;;
# The sandbox update server fills in its own origin when it serves the manifest.
"{{origin}}"/*) ;;
*) fail "the archive URL must be https (plain http only for a local test server)" ;;
esac
[ -n "$pub_date" ] || pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)

mkdir -p "$out_dir"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT INT TERM

# The archive's top-level folder is the bundle; the updater drops its name
# and puts the content where the installed bundle is.
bundle_name=$(basename "$app_dir")
# Outside macOS the updater replaces only a folder carrying the marker.
copy_bundle "$app_dir" "$staging/$bundle_name"

archive_name="nomari-$version.tar.gz"
archive="$out_dir/$archive_name"
tar -C "$staging" --owner=0 --group=0 --numeric-owner -czf "$archive" "$bundle_name"

rm -f "$archive.minisig"
# minisign prehashes (BLAKE2b-512, "ED") by default; --legacy signs the
# archive itself ("Ed") for old verifiers. It asks for the key's password,
# if it has one, on the terminal.
minisign -S ${legacy:+-l} -s "$secret_key" -m "$archive" -x "$archive.minisig" \
    -t "nomari $version $archive_name" >/dev/null
if [ -n "$public_key" ]; then
    minisign -V -q -p "$public_key" -m "$archive" -x "$archive.minisig" || fail "the new signature does not verify"
fi

signature=$(base64 <"$archive.minisig" | tr -d '\n')
platforms='{}'
for target in $targets; do
    platforms=$(printf '%s' "$platforms" | jq -c --arg key "$target" --arg url "$url" --arg signature "$signature" \
        '. + {($key): {url: $url, signature: $signature}}')
done
jq -n --arg version "$version" --arg notes "$notes" --arg pub_date "$pub_date" --argjson platforms "$platforms" \
    '{version: $version, pub_date: $pub_date, platforms: $platforms} + (if $notes == "" then {} else {notes: $notes} end)' \
    >"$out_dir/latest.json"

echo "$archive"
echo "$archive.minisig"
echo "$out_dir/latest.json"
