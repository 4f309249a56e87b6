#!/usr/bin/env bash
# varsel-batch.exe under Wine against the Linux varsel-batch on the same prepared demo station:
# every product command gives the same stdout bytes (subject, empty line, Windows-1251 body),
# the two BUFR commands the same bulletin files, byte for byte; both ascents of the demo, with
# and without a BBB indicator. Then deliveries through the outbox client check the ASCVAR.CNF
# lock (LockFileEx) and the sequence number written back, and their journal the CSV listing
# against Linux; two processes sending one product at once through MAPI check the duplicate
# guard (and that a MAPI32.DLL planted beside the program stays unloaded); a refused call its
# UTF-8 message on stderr.
#
#   batch_test.sh LINUX-VARSEL-BATCH WINDOWS-BUILD-DIR   (the folder holding varsel-batch.exe)
#
# Exit 0: passed, 1: failed, 77: skipped (a tool is missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/wine_env.sh"
wine_require x86_64-w64-mingw32-gcc-posix cmake wine wineboot wineserver xvfb-run cmp iconv python3
linux_batch=$(realpath "$1"); win_bin=$(realpath "$2")
[ -x "$linux_batch" ] || { echo "FAIL: no Linux varsel-batch at $1"; exit 1; }
[ -f "$win_bin/varsel-batch.exe" ] || { echo "FAIL: no varsel-batch.exe in $2"; exit 1; }
wine_under_xvfb "$@"

wine_workspace varsel-batch-wine

# Two copies of the demo station, one for each build; the Windows one names its folders the
# way a Windows program sees them.
bash "$repo/scripts/prepare-demo.sh" "$repo/demo" "$tmp/linux" >/dev/null
bash "$repo/scripts/prepare-demo.sh" "$repo/demo" "$tmp/win" >/dev/null
set_key() {  # file key value (UTF-8 value, written as Windows-1251)
  local value
  value=$(printf '%s' "$3" | iconv -f UTF-8 -t CP1251 | sed -e 's/[\\&|]/\\&/g')
  LC_ALL=C sed -i -e "s|^$2=.*\$|$2=$value\r|" "$1"
}
set_key "$tmp/win/OSTREL.CNF" Src "$(winpath "$tmp/win/ascents")"
set_key "$tmp/win/OSTREL.CNF" SendingBUFRPath "$(winpath "$tmp/win/send")\\"
set_key "$tmp/win/OSTREL.CNF" OutboxPath "$(winpath "$tmp/win/outbox")"
set_key "$tmp/linux/OSTREL.CNF" OutboxPath "$tmp/linux/outbox"
cp "$win_bin/varsel-batch.exe" "$tmp/varsel-batch.exe"
# The stand-in MAPI32.DLL (for system32) and the one planted beside the program.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
for part in "$here/../mapi_stub:stub" "$here/planted:planted"; do
  cmake -S "${part%%:*}" -B "$tmp/${part##*:}" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" >/dev/null
  cmake --build "$tmp/${part##*:}" >/dev/null
done

wine_prefix "$tmp"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run_linux() { "$linux_batch" --home "$tmp/linux" "$@"; }
run_win() { wine "$tmp/varsel-batch.exe" --home "$(winpath "$tmp/win")" "$@"; }

ascents=$(cd "$tmp/linux/ascents" && ls *.info)
checked=0
for ascent in $ascents; do
  for bbb in "" RRB; do
    opts=()
    [ -n "$bbb" ] && opts=(--bbb "$bbb")
    for cmd in ttaa ttbb ttcc ttdd layer bufr-ab bufr-abcd; do
      name="$ascent${bbb:+ $bbb} $cmd"
      lrc=0 wrc=0
      run_linux "${opts[@]}" "$cmd" "$tmp/linux/ascents/$ascent" >"$tmp/l.out" 2>"$tmp/l.err" || lrc=$?
      run_win "${opts[@]}" "$cmd" "$(winpath "$tmp/win/ascents/$ascent")" >"$tmp/w.out" 2>"$tmp/w.err" || wrc=$?
      [ "$lrc" = "$wrc" ] || { fail "$name: exit $wrc under Wine, $lrc on Linux"; sed 's/^/     /' "$tmp/w.err"; continue; }
      [ "$lrc" = 0 ] || { fail "$name: both exit $lrc"; sed 's/^/     /' "$tmp/l.err"; continue; }
      case "$cmd" in
        bufr-*)
          # stdout is the bulletin file's path: the same name in each copy, the same bytes.
          lfile=$(tr -d '\n' <"$tmp/l.out")
          wfile=$(tr -d '\r\n' <"$tmp/w.out")
          [ "$(basename "$lfile")" = "${wfile##*\\}" ] || { fail "$name: bulletin $wfile, on Linux $lfile"; continue; }
          cmp -s "$lfile" "$tmp/win/ascents/$(basename "$lfile")" || { fail "$name: bulletin bytes differ"; continue; }
          ;;
        *)
          cmp -s "$tmp/l.out" "$tmp/w.out" || { fail "$name: stdout differs"; cmp "$tmp/l.out" "$tmp/w.out" | sed 's/^/     /' || true; continue; }
          ;;
      esac
      checked=$((checked + 1))
    done
  done
done
echo "ok   $checked product runs byte-identical (stdout, bulletin files)"

# Deliveries: the outbox client on both; the sequence number is read, used, advanced and
# written back under the lock.
before=$failures
for cmd in send-ttaa send-bufr-ab send-bufr-abcd; do
  ascent=${ascents%%$'\n'*}  # the first (no pipe into head under pipefail)
  run_linux "$cmd" "$tmp/linux/ascents/$ascent" >/dev/null 2>"$tmp/l.err" || fail "Linux $cmd: $(cat "$tmp/l.err")"
  run_win "$cmd" "$(winpath "$tmp/win/ascents/$ascent")" >/dev/null 2>"$tmp/w.err" || fail "Wine $cmd: $(cat "$tmp/w.err")"
done
cmp -s "$tmp/linux/ASCVAR.CNF" "$tmp/win/ASCVAR.CNF" || fail "ASCVAR.CNF after the deliveries differs"
[ "$(ls "$tmp/win/outbox" | wc -l)" = 3 ] || fail "the Windows outbox holds $(ls "$tmp/win/outbox" | wc -l) messages, expected 3"
[ "$failures" -eq "$before" ] && echo "ok   deliveries under the ASCVAR.CNF lock: the same sequence number written back"

# The journal of those deliveries: the same CSV as on Linux (header byte for byte; the rows
# with the time and each copy's own folder aside).
before=$failures
run_linux journal --format csv >"$tmp/l.csv" 2>"$tmp/l.err" || fail "Linux journal: $(cat "$tmp/l.err")"
run_win journal --format csv >"$tmp/w.csv" 2>"$tmp/w.err" || fail "Wine journal: $(cat "$tmp/w.err")"
python3 "$here/compare_journal.py" "$tmp/l.csv" "$tmp/linux" "$tmp/w.csv" "$(winpath "$tmp/win")" \
  || fail "journal --format csv under Wine differs from Linux"
[ "$failures" -eq "$before" ] && echo "ok   journal --format csv: the Linux header and rows"

# The same product sent by two processes at once through the workstation's MAPI client (the
# stand-in in system32, holding the first call until released): it goes out once, the other
# process is refused, and so is a later send unless --resend yes. A MAPI32.DLL planted beside
# the program is never loaded.
before=$failures
set_key "$tmp/win/OSTREL.CNF" Client mapi
wine_install_mapi_stub "$tmp/stub/MAPI32.DLL"
cp "$tmp/planted/MAPI32.DLL" "$tmp/MAPI32.DLL"
export VARSEL_MAPI_LOG VARSEL_MAPI_HOLD_FILE VARSEL_PLANTED_LOG
VARSEL_MAPI_LOG=$(winpath "$tmp/mapi.jsonl")
VARSEL_MAPI_HOLD_FILE=$(winpath "$tmp/release")
VARSEL_PLANTED_LOG=$(winpath "$tmp/planted.log")
calls() { [ -f "$tmp/mapi.jsonl" ] && wc -l <"$tmp/mapi.jsonl" || echo 0; }
ascent_win=$(winpath "$tmp/win/ascents/${ascents%%$'\n'*}")
run_win send-ttbb "$ascent_win" >/dev/null 2>"$tmp/p1.err" & p1=$!
run_win send-ttbb "$ascent_win" >/dev/null 2>"$tmp/p2.err" & p2=$!
for _ in $(seq 150); do [ "$(calls)" -ge 1 ] && break; sleep 0.2; done
sleep 3  # time for a second call, were the other process to send too
[ "$(calls)" = 1 ] || fail "two processes at once: $(calls) MAPISendMail calls, expected 1"
touch "$tmp/release"
rc1=0 rc2=0
wait "$p1" || rc1=$?
wait "$p2" || rc2=$?
case "$rc1$rc2" in
  01) refused=$tmp/p2.err ;;
  10) refused=$tmp/p1.err ;;
  *) refused=; fail "two processes at once: exit codes $rc1 and $rc2, expected 0 and 1" ;;
esac
[ -z "$refused" ] || grep -q "уже отправл" "$refused" || fail "the refused process said: $(cat "$refused")"
rc=0
run_win send-ttbb "$ascent_win" >/dev/null 2>"$tmp/p3.err" || rc=$?
[ "$rc" = 1 ] && grep -q "уже отправлен" "$tmp/p3.err" || fail "a resend without --resend: exit $rc, $(cat "$tmp/p3.err")"
run_win --resend yes send-ttbb "$ascent_win" >/dev/null 2>"$tmp/p4.err" || fail "--resend yes: $(cat "$tmp/p4.err")"
[ "$(calls)" = 2 ] || fail "after --resend yes: $(calls) MAPISendMail calls, expected 2"
[ ! -e "$tmp/planted.log" ] || fail "the MAPI32.DLL beside varsel-batch.exe was loaded"
[ "$failures" -eq "$before" ] && echo "ok   one send of two processes at once, resend refused but with --resend yes; no planted DLL"

# A refused call: the message on stderr is UTF-8, the same as on Linux.
before=$failures
lrc=0 wrc=0
run_linux ttaa "$tmp/linux/ascents/none.txt" >/dev/null 2>"$tmp/l.err" || lrc=$?
run_win ttaa "$(winpath "$tmp/win/ascents/none.txt")" >/dev/null 2>"$tmp/w.err" || wrc=$?
[ "$lrc" = 1 ] && [ "$wrc" = 1 ] || fail "a non-.info ascent: exit $wrc under Wine, $lrc on Linux"
grep -q "не индексный файл выпуска" "$tmp/w.err" || fail "stderr under Wine is not the UTF-8 message: $(od -c "$tmp/w.err" | head -3)"
[ "$failures" -eq "$before" ] && echo "ok   refusal on stderr in UTF-8"

echo "batch_test: $(( $(date +%s) - started )) s in all (prefix ${WINE_PREFIX_SECONDS} s)"
[ "$failures" -eq 0 ]
