#!/usr/bin/env bash
# Builds the three libraries the Windows programs link statically -- SQLite (the journal),
# OpenSSL's libssl and libcrypto (TLS, hashes, random ids) and mosquitto's client library
# (WIS2 over MQTT) -- with mingw-w64 from Debian 12's own source packages:
#   windows/thirdparty.sh DIR [JOBS]
# DIR (e.g. build-windows/thirdparty) then holds prefix/include, prefix/lib/*.a and
# prefix/licences/; the sources are unpacked under DIR/src and never enter the project.
# A stamp per library records the version and recipe built: a second run with the same ones does
# nothing, and a library whose build failed is the only one built again.
# apt fetches the sources through a deb-src entry for the machine's own Debian suites (added
# here when missing) and checks every file against the signed index.
set -euo pipefail

# Pinned: every file of these versions downloads from the suites (bookworm, -updates, -security).
SQLITE_VERSION=3.40.1-2+deb12u2
MOSQUITTO_VERSION=2.0.11-1.2+deb12u2
OPENSSL_VERSION=3.0.17-1~deb12u2

repo=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: windows/thirdparty.sh DIR [JOBS]}
jobs=${2:-$(nproc)}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix
# The recipe's own revision: raised whenever the build options below change, so the stamps tell.
RECIPE=2
stamp_of() { echo "$1 $2 recipe $RECIPE"; }
built() { [ -f "$dir/stamp-$1" ] && [ "$(cat "$dir/stamp-$1")" = "$(stamp_of "$1" "$2")" ]; }
if built openssl "$OPENSSL_VERSION" && built sqlite3 "$SQLITE_VERSION" && built mosquitto "$MOSQUITTO_VERSION"; then
  exit 0
fi
triple=x86_64-w64-mingw32
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

fail() { echo "thirdparty.sh: $*" >&2; exit 1; }
for tool in ${triple}-gcc-posix ${triple}-ar make perl tclsh cmake dpkg-source; do
  command -v "$tool" >/dev/null || fail "не установлено: $tool (scripts/deps.sh)"
done

# The machine's Debian "deb" entries (one-line and deb822) as deb-src stanzas, Signed-By kept.
deb_src_entry() {
  python3 - <<'PY'
import glob, re
stanzas = []
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r"\s*deb\s+(\[([^]]*)\]\s+)?(\S+)\s+(\S+)\s+(.*)", line)
        if m:
            opts = dict(o.split("=", 1) for o in (m.group(2) or "").split() if "=" in o)
            stanzas.append({"URIs": m.group(3), "Suites": m.group(4), "Components": m.group(5).split("#")[0].strip(),
                            **({"Signed-By": opts["signed-by"]} if "signed-by" in opts else {})})
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if path.endswith("varsel-deb-src.sources"):
        continue
    for block in re.split(r"\n\s*\n", open(path, encoding="utf-8").read()):
        fields = {}
        for line in block.splitlines():
            m = re.match(r"([A-Za-z-]+):\s*(.*)", line)
            if m:
                fields[m.group(1)] = m.group(2)
        if "deb" in fields.get("Types", "").split() and fields.get("Enabled", "yes") != "no":
            stanzas.append({k: v for k, v in fields.items() if k in ("URIs", "Suites", "Components", "Signed-By")})
for s in stanzas:
    if not any(x.startswith("bookworm") for x in s.get("Suites", "").split()):
        continue
    print("Types: deb-src")
    for k in ("URIs", "Suites", "Components", "Signed-By"):
        if k in s:
            print(f"{k}: {s[k]}")
    print()
PY
}

# deb-src for the suites the machine installs from, so apt-get source can find the packages.
if [ -z "$(apt-cache showsrc sqlite3 2>/dev/null)" ]; then
  echo "Добавляю deb-src для пакетов Debian (/etc/apt/sources.list.d/varsel-deb-src.sources)"
  deb_src_entry | $SUDO tee /etc/apt/sources.list.d/varsel-deb-src.sources >/dev/null
  $SUDO apt-get update -qq || fail "apt-get update не удался"
fi

mkdir -p "$dir/src" "$prefix/include" "$prefix/lib" "$prefix/licences"
log=$dir/build.log
upstream() { local v=${1#*:}; echo "${v%-*}"; }
# The unpacked source of a package at a version (fetched when not there yet).
source_of() {
  local src=$dir/src/$1-$(upstream "$2")
  if [ ! -d "$src" ]; then
    echo "apt-get source $1=$2"
    (cd "$dir/src" && apt-get source -qq "$1=$2") >"$dir/src/$1.log" 2>&1 || {
      cat "$dir/src/$1.log" >&2
      fail "исходники $1 $2 не получены; версия должна быть в индексе deb-src (apt-cache showsrc $1), а её файлы — доступны"
    }
    [ -d "$src" ] || fail "нет распакованных исходников $src"
  fi
  echo "$src"
}
step() { echo "== $1" | tee -a "$log"; }
done_step() { stamp_of "$1" "$2" >"$dir/stamp-$1"; }

if ! built openssl "$OPENSSL_VERSION"; then
  openssl_src=$(source_of openssl "$OPENSSL_VERSION" | tail -1)
  step "OpenSSL $OPENSSL_VERSION (libssl, libcrypto)"
  (
    cd "$openssl_src"
    # no-autoload-config: no openssl.cnf is read from anywhere (a folder a user could write to
    # would otherwise let them load providers into the programs); no-module, no-engine: nothing
    # is loaded at run time at all. Trust comes only from what the program puts into its context.
    # (3.0 has no no-docs: only the libraries are built and installed, no manual pages.)
    ./Configure mingw64 no-shared no-tests no-module no-engine no-autoload-config \
      --cross-compile-prefix=${triple}- CC=gcc-posix \
      --prefix="$prefix" --libdir=lib
    make -j"$jobs" build_libs
    make install_dev
  ) >>"$log" 2>&1 || { tail -40 "$log" >&2; fail "сборка OpenSSL не удалась ($log)"; }
  cp "$openssl_src/LICENSE.txt" "$prefix/licences/OpenSSL-LICENSE.txt"
  done_step openssl "$OPENSSL_VERSION"
fi

if ! built sqlite3 "$SQLITE_VERSION"; then
  sqlite_src=$(source_of sqlite3 "$SQLITE_VERSION" | tail -1)
  step "SQLite $SQLITE_VERSION (one-file source)"
  (
    rm -rf "$dir/src/sqlite-host"
    mkdir -p "$dir/src/sqlite-host"
    cd "$dir/src/sqlite-host"
    "$sqlite_src/configure" --disable-tcl >/dev/null   # host tools make sqlite3.c; nothing installed
    make sqlite3.c sqlite3.h
    ${triple}-gcc-posix -O2 -c sqlite3.c -o sqlite3.o \
      -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0
    ${triple}-ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
    cp sqlite3.h "$prefix/include/"
  ) >>"$log" 2>&1 || { tail -40 "$log" >&2; fail "сборка SQLite не удалась ($log)"; }
  if [ -f "$sqlite_src/LICENSE.md" ]; then
    cp "$sqlite_src/LICENSE.md" "$prefix/licences/SQLite-LICENSE.md"
  else
    awk '/^Files: \*$/,/^$/' "$sqlite_src/debian/copyright" >"$prefix/licences/SQLite-LICENSE.md"
  fi
  done_step sqlite3 "$SQLITE_VERSION"
fi

if ! built mosquitto "$MOSQUITTO_VERSION"; then
  mosquitto_src=$(source_of mosquitto "$MOSQUITTO_VERSION" | tail -1)
  step "mosquitto $MOSQUITTO_VERSION (client library, TLS)"
  (
    rm -rf "$dir/src/mosquitto-build"
    # FindOpenSSL takes LIB_EAY/SSL_EAY under MinGW, OPENSSL_*_LIBRARY elsewhere.
    cmake -S "$mosquitto_src" -B "$dir/src/mosquitto-build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DOPENSSL_INCLUDE_DIR="$prefix/include" -DOPENSSL_CRYPTO_LIBRARY="$prefix/lib/libcrypto.a" \
      -DOPENSSL_SSL_LIBRARY="$prefix/lib/libssl.a" -DLIB_EAY="$prefix/lib/libcrypto.a" \
      -DSSL_EAY="$prefix/lib/libssl.a" -DOPENSSL_USE_STATIC_LIBS=ON \
      -DWITH_TLS=ON -DWITH_TLS_PSK=OFF -DWITH_EC=ON -DWITH_STATIC_LIBRARIES=ON -DWITH_PIC=OFF \
      -DWITH_THREADING=OFF -DWITH_SOCKS=OFF -DWITH_SRV=OFF -DWITH_BROKER=OFF -DWITH_APPS=OFF \
      -DWITH_PLUGINS=OFF -DWITH_CLIENTS=OFF -DWITH_LIB_CPP=OFF -DWITH_CJSON=OFF \
      -DWITH_WEBSOCKETS=OFF -DDOCUMENTATION=OFF
    cmake --build "$dir/src/mosquitto-build" -j "$jobs" --target libmosquitto_static
  ) >>"$log" 2>&1 || { tail -40 "$log" >&2; fail "сборка mosquitto не удалась ($log)"; }
  cp "$mosquitto_src/include/mosquitto.h" "$mosquitto_src/include/mqtt_protocol.h" "$prefix/include/"
  cp "$dir/src/mosquitto-build/lib/libmosquitto_static.a" "$prefix/lib/libmosquitto.a"
  cp "$mosquitto_src/epl-v20" "$prefix/licences/mosquitto-EPL-2.0.txt"
  cp "$mosquitto_src/edl-v10" "$prefix/licences/mosquitto-EDL-1.0.txt"
  done_step mosquitto "$MOSQUITTO_VERSION"
fi

cat >"$prefix/licences/README.txt" <<TXT
varsel.exe and varsel-batch.exe contain, linked statically, built from Debian 12's sources:
- OpenSSL $(upstream "$OPENSSL_VERSION") (libssl, libcrypto): Apache License 2.0, OpenSSL-LICENSE.txt
- Eclipse Mosquitto $(upstream "$MOSQUITTO_VERSION"), client library: Eclipse Public License 2.0
  (mosquitto-EPL-2.0.txt) or Eclipse Distribution License 1.0 (mosquitto-EDL-1.0.txt)
- SQLite $(upstream "$SQLITE_VERSION"): public domain, SQLite-LICENSE.md
TXT
rm -rf "$dir/src"   # some 300 MB; the stamps and prefix/ are what later builds use
echo "== готово: $prefix" | tee -a "$log"
