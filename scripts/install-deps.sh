#!/bin/sh
# Installs what building, running and testing need on Debian 12, skipping
# whatever is already there: Debian's packages (as root, or through sudo)
# and the npm modules of package-lock.json.
set -eu
cd "$(dirname "$0")/.."

packages="cmake g++ pkg-config make git curl jq
  libwebkitgtk-6.0-dev libcurl4-openssl-dev libboost-dev libsodium-dev nlohmann-json3-dev
  libbrotli-dev libarchive-dev libsecret-1-dev libssl-dev libx11-dev libgtest-dev clang-format clang-tidy
  clang-14 libclang-rt-14-dev llvm-14 lld-14
  xvfb xdotool xclip xdg-utils dbus dbus-x11 minisign imagemagick chromium gnome-keyring
  python3-fonttools python3-dbusmock fonts-noto-core fonts-noto-cjk
  dpkg-dev lintian desktop-file-utils appstream
  nodejs npm"

missing=
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
# The machine may bring its own Node.js rather than Debian's.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
    missing=$(printf '%s\n' $missing | grep -v -x -e nodejs -e npm | tr '\n' ' ' || true)
fi

if [ -n "$(echo "$missing" | tr -d ' ')" ]; then
    echo "Installing Debian packages:$missing"
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi

# The page's build and test tools (vite 8, vitest 4, jsdom 29) need Node.js
# 20.19 or later; Debian 12's own nodejs is 18.
node_version=$(node --version 2>/dev/null | sed 's/^v//')
node_major=${node_version%%.*}
node_minor=$(echo "$node_version" | cut -d. -f2)
if [ -z "$node_version" ] || [ "$node_major" -lt 20 ] || { [ "$node_major" -eq 20 ] && [ "$node_minor" -lt 19 ]; }; then
    echo "Node.js 20.19 or later is needed (found: ${node_version:-none})." >&2
    echo "Debian 12's own nodejs package is 18; install Node.js 20 or 22 (for example from NodeSource) and run this again." >&2
    exit 1
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "Installing npm modules"
    npm ci --no-audit --no-fund
fi
