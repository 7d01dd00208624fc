#!/bin/sh
# Builds the Debian package that installs an app folder as the bundle
# /opt/<app folder's name>, with the nomari command, the desktop entry, the
# icons and the AppStream metainfo around it.
#
#   tools/release/build-deb.sh --app-dir DIR --out DIR
#       [--version VERSION] [--maintainer 'NAME <EMAIL>'] [--notes TEXT] [--quick]
#
# The version defaults to NOMARI_VERSION in config/settings.cmake. --quick
# compresses with gzip at its fastest instead of xz, for a package that is
# only unpacked and inspected (the tests pack the large sanitizer build). Needs
# dpkg-deb, dpkg-shlibdeps (dpkg-dev), strip (binutils) and gzip. See
# docs/release.md.
set -eu
. "$(dirname "$0")/bundle.sh"
repository=$(cd "$(dirname "$0")/../.." && pwd)
packaging="$repository/packaging"

package_name="nomari"
homepage="https://nomari.example/"

usage() {
    sed -n '2,13p' "$0" >&2
    exit 2
}

fail() {
    echo "build-deb: $*" >&2
    exit 1
}

app_dir= out_dir= version= notes=
compression=-Zxz
maintainer="Hollyfern <desktop@nomari.example>"
while [ $# -gt 0 ]; do
    case "$1" in
    --app-dir | --out | --version | --maintainer | --notes)
        [ $# -ge 2 ] || { echo "build-deb: $1 needs a value" >&2; usage; } ;;
    esac
    case "$1" in
    --app-dir) app_dir=$2; shift 2 ;;
    --out) out_dir=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --maintainer) maintainer=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --quick) compression="-Zgzip -z1"; shift ;;
    -h | --help) usage ;;
    *) echo "build-deb: unknown option $1" >&2; usage ;;
    esac
done
[ -n "$app_dir" ] && [ -n "$out_dir" ] || usage

for tool in dpkg dpkg-deb dpkg-shlibdeps strip gzip md5sum; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is needed"
done
app_dir=${app_dir%/}
[ -d "$app_dir" ] || fail "no app folder at $app_dir"
[ -f "$app_dir/nomari" ] && [ -x "$app_dir/nomari" ] || fail "$app_dir holds no executable nomari"
[ ! -d "$app_dir/Contents/MacOS" ] || fail "$app_dir is a macOS bundle"
case "$maintainer" in
*" <"*@*">") ;;
*) fail "the maintainer must read 'Name <email>', not '$maintainer'" ;;
esac

if [ -z "$version" ]; then
    version=$(sed -n 's/^set(NOMARI_VERSION "\([^"]*\)".*/\1/p' "$repository/config/settings.cmake")
    [ -n "$version" ] || fail "no NOMARI_VERSION in config/settings.cmake"
fi
printf '%s\n' "$version" | grep -Eq \
    '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z]+(\.[0-9A-Za-z]+)*)?(\+[0-9A-Za-z]+(\.[0-9A-Za-z]+)*)?$' \
    || fail "version $version is not a semantic version without hyphens in its labels"
# dpkg reads a hyphen as the start of a Debian revision and ranks 1.2.0-beta.1
# above 1.2.0; a tilde ranks it below, as Semantic Versioning does.
deb_version=$(printf '%s' "$version" | tr '-' '~')

# A copy of another build would install under the wrong version. The
# executable answers --version without a display.
reported=$("$app_dir/nomari" --version 2>/dev/null) || fail "$app_dir/nomari --version failed"
[ "$reported" = "No.mari $version" ] || fail "$app_dir/nomari reports '$reported', not version $version"

# Dates in the changelog and the metainfo follow SOURCE_DATE_EPOCH when the
# build sets it, so that the same input gives the same package.
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
changelog_date=$(LC_ALL=C date -u -R -d "@$epoch")
release_date=$(date -u +%Y-%m-%d -d "@$epoch")
architecture=$(dpkg --print-architecture)

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT INT TERM
# dpkg-shlibdeps wants the package's tree under debian/, beside a
# debian/control.
root="$staging/debian/$package_name"
bundle_name=$(basename "$app_dir")
app_id=$bundle_identifier
share="$root/usr/share"
mkdir -p "$root/opt" "$root/usr/bin" "$root/DEBIAN"

# The bundle, as the update archive carries it: the updater recognises the
# folder by its marker and replaces it as a whole.
copy_bundle "$app_dir" "$root/opt/$bundle_name"
# As dh_strip does: the symbols stay in the build folder.
strip --remove-section=.comment --remove-section=.note "$root/opt/$bundle_name/nomari"
# Absolute, because it leads from /usr into /opt. The program finds its
# bundle from /proc/self/exe, which names the file the link leads to.
ln -s "/opt/$bundle_name/nomari" "$root/usr/bin/nomari"

install -D -m 644 "$packaging/$app_id.desktop" "$share/applications/$app_id.desktop"
install -D -m 644 "$repository/icons/32x32.png" "$share/icons/hicolor/32x32/apps/$app_id.png"
install -D -m 644 "$repository/icons/128x128.png" "$share/icons/hicolor/128x128/apps/$app_id.png"
install -D -m 644 "$repository/icons/128x128@2x.png" "$share/icons/hicolor/256x256/apps/$app_id.png"
install -D -m 644 "$repository/icons/mark.svg" "$share/icons/hicolor/scalable/apps/$app_id.svg"
mkdir -p "$share/metainfo"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$release_date/g" \
    "$packaging/$app_id.metainfo.xml.in" >"$share/metainfo/$app_id.metainfo.xml"

mkdir -p "$share/man/man1" "$share/doc/$package_name" "$share/lintian/overrides"
gzip -9n <"$packaging/nomari.1" >"$share/man/man1/nomari.1.gz"
cp "$packaging/debian/copyright" "$share/doc/$package_name/copyright"
cp "$packaging/debian/lintian-overrides" "$share/lintian/overrides/$package_name"
{
    printf '%s (%s) unstable; urgency=medium\n\n' "$package_name" "$deb_version"
    printf '  * No.mari %s.%s\n\n' "$version" "${notes:+ $notes}"
    printf ' -- %s  %s\n' "$maintainer" "$changelog_date"
} | gzip -9n >"$share/doc/$package_name/changelog.gz"

# Whatever mode the build or the checkout left: rw-r--r--, executables and
# folders rwxr-xr-x.
chmod -R u+rwX,go=rX "$root"

# The libraries the executable links against and the versions it needs.
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package_name" "$package_name" \
    >"$staging/debian/control"
depends=$(cd "$staging" && dpkg-shlibdeps -O -e"debian/$package_name/opt/$bundle_name/nomari" \
    | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || fail "dpkg-shlibdeps found no libraries"

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: $package_name
Version: $deb_version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends, xdg-utils
Recommends: pkexec, hunspell-en-us | hunspell-dictionary
Suggests: gnome-keyring, hunspell-ko, hunspell-vi, hunspell-th, hunspell-id
Section: net
Priority: optional
Homepage: $homepage
Description: desktop client of the nomari AI-agent service
 No.mari lets the members of an organisation sign in with Google through
 the web browser and chat with their workspace's nomari agent.
 .
 The program lives in /opt/$bundle_name and keeps itself up to date: it
 installs signed updates of that folder, asking for an administrator's
 password through pkexec.
EOF
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z \
    | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out_dir"
deb="$out_dir/${package_name}_${deb_version}_$architecture.deb"
# Unquoted: the compression is one option or two.
dpkg-deb --root-owner-group $compression --build "$root" "$deb" >/dev/null
echo "$deb"
