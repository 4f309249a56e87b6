#!/usr/bin/env bash
# Builds the stand-in MAPI32.DLL and its probe with mingw-w64 (cmake/mingw-w64.cmake), runs the probe under Wine (headless,
# own Xvfb, own prefix) with the DLL beside it, and checks that the record holds exactly what the
# probe handed over: Windows-1251 bytes, null pointers, recipients in order, flags, the parent
# window and the attachment's bytes; and that the chosen result comes back.
# Exit 0: passed, 1: failed, 77: skipped (a tool is missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
wine_require x86_64-w64-mingw32-gcc-posix cmake wine wineboot wineserver xvfb-run python3
wine_under_xvfb "$@"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/varsel-mapi-stub.XXXXXX")
cleanup() {
  wine_finish
  if [ "${VARSEL_KEEP_TMP:-}" = 1 ]; then echo "Temp folder kept: $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

# A Russian workstation: Wine takes the ANSI code page (1251) from the locale, which is what
# turns a Cyrillic attachment folder into the bytes the stub records.
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
  folder="выпуски" codepage=cp1251
else
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  folder="ascents" codepage=cp1252
  echo "ru_RU.UTF-8 is not installed: the attachment folder stays ASCII"
fi

started=$(date +%s)
mkdir -p "$tmp/$folder"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$here/../mapi_stub" -B "$tmp/bin" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64.cmake" >/dev/null
cmake --build "$tmp/bin" >/dev/null

wine_prefix "$tmp"

attachment="$tmp/$folder/20261214-0530.bin"
printf 'BUFR\000\001\377\300\r\n\322\305\314\317\r\n7777' >"$attachment"
record="$tmp/record.jsonl"

failures=0
run_case() {  # name, attachment (unix path), then VAR=value settings for the stub
  local name=$1 att=$2; shift 2
  rm -f "$record"
  local rc=0
  env "$@" wine "$tmp/bin/probe.exe" "$(winpath "$att")" >"$tmp/out.txt" 2>"$tmp/err.txt" || rc=$?
  if python3 "$here/check_mapi_stub.py" "$name" "$record" "$tmp/out.txt" "$rc" "$(winpath "$att")" "$codepage"; then
    echo "ok   $name"
  else
    failures=$((failures + 1))
    sed 's/^/     probe: /' "$tmp/out.txt" "$tmp/err.txt"
  fi
}

log="VARSEL_MAPI_LOG=$(winpath "$record")"
run_case "recorded" "$attachment" "$log"
run_case "abort by name" "$attachment" "$log" VARSEL_MAPI_RESULT=MAPI_USER_ABORT
run_case "result by number" "$attachment" "$log" VARSEL_MAPI_RESULT=26
run_case "missing attachment" "$tmp/$folder/absent.bin" "$log"
run_case "no record variable" "$attachment"
run_case "record file cannot be written" "$attachment" "VARSEL_MAPI_LOG=$(winpath "$tmp/no-such-folder/record.jsonl")"

# Held: the call stays open (the probe keeps running) until the release file appears, as a
# client's send dialog stays open until the operator sends.
rm -f "$record"
release="$tmp/release"
env "$log" "VARSEL_MAPI_HOLD_FILE=$(winpath "$release")" \
  wine "$tmp/bin/probe.exe" "$(winpath "$attachment")" >"$tmp/out.txt" 2>"$tmp/err.txt" &
probe=$!
for _ in $(seq 600); do [ -s "$record" ] && break; sleep 0.1; done
held_ok=1
if [ ! -s "$record" ] || ! kill -0 "$probe" 2>/dev/null || [ "$(wc -l <"$record")" -ne 1 ]; then
  echo "FAIL [held until released]: the first call did not stay open after its record"
  held_ok=0
fi
touch "$release"
rc=0; wait "$probe" || rc=$?
if [ "$held_ok" = 1 ] && python3 "$here/check_mapi_stub.py" "held until released" "$record" "$tmp/out.txt" "$rc" \
  "$(winpath "$attachment")" "$codepage"; then
  echo "ok   held until released"
else
  failures=$((failures + 1))
fi

echo "mapi_stub_test: $(( $(date +%s) - started )) s in all (prefix ${WINE_PREFIX_SECONDS} s)"
[ "$failures" -eq 0 ]
