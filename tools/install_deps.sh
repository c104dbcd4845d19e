#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where any is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
          libdeflate-dev libisal-dev nlohmann-json3-dev
          libassimp-dev zenity python3 python3-matplotlib xvfb xauth x11-utils lintian clang libclang-rt-dev
          python3-dev python3-numpy python3-pytest python3-pybind11 pybind11-dev
          python3-distributed python3-dask bc)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
