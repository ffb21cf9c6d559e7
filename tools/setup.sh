#!/usr/bin/env bash
# Installs exactly what building, running and testing Scrivel needs on Debian 12. Idempotent:
# when everything is there it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages, one group per concern.
packages=(
  # toolchains and build
  build-essential cmake ninja-build ccache pkg-config clang-format nodejs
  # engine: JSON, tests and benchmarks, WebAssembly
  rapidjson-dev googletest libbenchmark-dev emscripten
  # test and benchmark peers: the GLU tessellator, libpng and zlib, giflib (never linked into the
  # product; libpng and giflib read back the engine's PNG, animated PNG and GIF output)
  libglu1-mesa-dev libpng-dev zlib1g-dev libgif-dev
  # browser end-to-end tests (driven by playwright-core; never a downloaded browser)
  chromium
  # renderer: headless OpenGL ES through EGL (Mesa llvmpipe), PNG writing for scrivel-cli
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libstb-dev
  # desktop host: windows and web view, asset table, secret service
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli libsecret-1-dev
  # desktop host: the update check (HTTPS, release signatures)
  libcurl4-openssl-dev libsodium-dev
  # update tests: a local HTTPS server with a certificate authority made at test time
  openssl python3
  # desktop tests: a virtual display and session bus; H.264 for WebCodecs
  xvfb xauth dbus-daemon dbus-x11 gstreamer1.0-plugins-bad
  # desktop tests: answering native dialogs
  xdotool
  # interface: Japanese and Korean glyphs (Inter has none), for the web view and the browser tests
  fonts-noto-cjk
  # benchmark only: the GIF benchmark's peer encoder (palettegen/paletteuse)
  ffmpeg
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# npm: the machine's own node and npm (Debian's nodejs is only a fallback above).
if ! command -v npm >/dev/null; then
  echo "setup: npm is missing" >&2
  exit 1
fi
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
