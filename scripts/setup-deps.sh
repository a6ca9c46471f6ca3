#!/usr/bin/env bash
# Installs the Debian packages the builds need (as root), or says which to
# install. Usage: setup-deps.sh [all|native]
set -euo pipefail

scope=${1:-all}
native_pkgs=(cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libssl-dev pkg-config)
all_pkgs=("${native_pkgs[@]}" g++-multilib g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32
          clang libclang-rt-14-dev valgrind libc6-dbg:i386 binutils-mingw-w64-i686 libopencv-dev
          libbenchmark-dev:i386 python3)
if [ "$scope" = native ]; then pkgs=("${native_pkgs[@]}"); else pkgs=("${all_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if [ "$p" = wine32 ]; then p=wine32:i386; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then dpkg --add-architecture i386; fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
