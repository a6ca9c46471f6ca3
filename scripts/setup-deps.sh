#!/usr/bin/env bash
# Installs the Debian packages the builds need (as root), or says which to
# install. Usage: setup-deps.sh [all|native]
#
# The packages are listed in scripts/deps/*.txt, one a line, each file for
# one part of the project. A "# scope: native" line starts the packages a
# native build needs; "# scope: all" the ones only the other builds, the
# checks and the benchmarks need. A file without a scope line is "all".
set -euo pipefail
cd "$(dirname "$0")"

scope=${1:-all}
pkgs=()
for list in deps/*.txt; do
  in_scope=all
  while IFS= read -r line; do
    case $line in
      "# scope: "*) in_scope=${line#"# scope: "}; continue ;;
      "#"*|"") continue ;;
    esac
    if [ "$scope" = all ] || [ "$in_scope" = native ]; then pkgs+=("$line"); fi
  done <"$list"
done

# A package is there when it is installed, or when an installed package
# provides it (a Node.js package that brings its own npm, say).
provided=$(dpkg-query -W -f='${Status}\t${Provides}\n' 2>/dev/null |
  awk -F'\t' '$1 == "install ok installed" { print $2 }' | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    grep -qxF "$p" <<<"$provided" || missing+=("$p")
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
