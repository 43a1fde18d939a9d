#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Only missing packages are installed; nothing happens when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  g++ clang libclang-rt-14-dev g++-multilib
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libyaml-cpp-dev libcli11-dev nlohmann-json3-dev
  python3 python3-impacket python3-junitparser python3-jsonschema python3-yaml python3-html5lib yamllint
  pybind11-dev python3-dev python3-pytest
  chromium-headless-shell
  qt6-base-dev qt6-qpa-plugins libqt6test6 xvfb imagemagick
  scdoc librsvg2-bin desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin appstream
  bash-completion zsh lintian man-db dpkg-dev fakeroot file gzip git
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
