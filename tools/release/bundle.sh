# shellcheck shell=sh
# Sourced by the release scripts: what makes an app folder a bundle the
# updater may replace (src/update/bundle_layout.cpp reads the same marker).

bundle_identifier="com.hollyfern.nomaridesktop"
bundle_marker_name=".nomari-bundle"

# Copies the app folder $1 to $2 (which must not exist) and marks the copy.
# A macOS .app is recognised by its layout and gets no marker.
copy_bundle() {
    cp -a "$1" "$2"
    if [ ! -d "$2/Contents/MacOS" ]; then
        printf '%s\n' "$bundle_identifier" >"$2/$bundle_marker_name"
    fi
}
