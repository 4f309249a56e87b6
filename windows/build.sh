#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 (after the libraries of windows/thirdparty.sh)
# and packs them into the NSIS installer:
#   windows/build.sh [BUILD-DIR [JOBS]]
# BUILD-DIR (default build-windows) then holds varsel.exe, varsel-batch.exe and
# varsel-setup-<version>.exe, whose paths are printed. The project's version is the installer's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build-windows}
jobs=${2:-$(nproc)}
cd "$repo"
mkdir -p "$out"
out=$(cd "$out" && pwd)  # makensis takes relative paths from the script's folder
# SQLite, OpenSSL and mosquitto for the journal and WIS2: built once into the build folder.
bash windows/thirdparty.sh "$out/thirdparty" "$jobs"
cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVARSEL_TESTS=OFF -DVARSEL_BENCH=OFF -DVARSEL_GUI=OFF \
  -DVARSEL_WINDOWS_THIRDPARTY="$out/thirdparty/prefix" >/dev/null
cmake --build "$out/cmake" -j "$jobs" --target varsel varsel-batch
x86_64-w64-mingw32-strip -o "$out/varsel.exe" "$out/cmake/src/varsel.exe"
x86_64-w64-mingw32-strip -o "$out/varsel-batch.exe" "$out/cmake/src/varsel-batch.exe"
version=$(sed -n 's/^project(varsel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -f "$out"/varsel-setup-*.exe
makensis -V2 -WX -DVERSION="$version" -DVARSEL_EXE="$out/varsel.exe" \
  -DBATCH_EXE="$out/varsel-batch.exe" -DSTATION_DIR="$repo/demo" -DOUTDIR="$out" \
  -DLICENCES_DIR="$out/thirdparty/prefix/licences" \
  windows/installer/varsel.nsi >"$out/makensis.log" || { cat "$out/makensis.log" >&2; exit 1; }
realpath "$out/varsel.exe" "$out/varsel-batch.exe" "$out/varsel-setup-$version.exe"
