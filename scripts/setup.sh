#!/usr/bin/env bash
# Installs every system package the build and the tests need. Idempotent and quiet when all
# is there already; needs root (or sudo) only when something is missing.
set -euo pipefail
packages=(
  cmake ninja-build make python3 git
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools binutils-mingw-w64
  wine64 wine xvfb xauth x11-apps x11-utils xdotool imagemagick
  googletest libgtest-dev libxxhash-dev libcli11-dev nlohmann-json3-dev
  clang clang-tidy clang-format libclang-rt-14-dev
  hyperfine zip unzip time
  osslsigncode openssl locales-all
  duktape-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
