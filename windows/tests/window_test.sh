#!/usr/bin/env bash
# varsel.exe under Wine on a copy of the demo station, driven from outside by driver.exe as an
# operator would: the window's controls, geometry, texts and states, first as the demo station
# has it (BUFR-ВР hidden), then with [BUFR] WIGOSId added (BUFR-ВР shown, the window a row
# taller); the ascent chosen in the system's open dialog (its two filters, the recent mask in
# the file-name box); then the eight send buttons, each handing the stand-in MAPI32.DLL one
# message, which must carry the same subject, body, recipients and attachments, byte for byte,
# as the Linux build's outbox messages for the same products (varsel-batch send-... with the
# outbox client); the main window as the MAPI parent; closing writes the advanced sequence
# number to ASCVAR.CNF; «Просмотр» opens the preview window, its diagram drawn (skew-T and
# emagram), closed by Esc, and at 144 DPI a finding chosen there bands its level. Screenshots go
# to SCREENSHOT-DIR (default WINDOWS-BUILD-DIR/screenshots): win32-main-window-ascent.png,
# win32-main-window-sent.png, win32-preview-window.png, win32-preview-finding.png.
#
#   window_test.sh LINUX-VARSEL-BATCH WINDOWS-BUILD-DIR [SCREENSHOT-DIR]
#
# WINDOWS-BUILD-DIR holds varsel.exe; the stub and the driver are built here with the toolchain.
# Exit 0: passed, 1: failed, 77: skipped (a tool is missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/wine_env.sh"
wine_require x86_64-w64-mingw32-gcc-posix cmake wine wineboot wineserver xvfb-run python3 iconv
linux_batch=$(realpath "$1"); win_bin=$(realpath "$2")
shots=$(realpath -m "${3:-$win_bin/screenshots}")
[ -x "$linux_batch" ] || { echo "FAIL: no Linux varsel-batch at $1"; exit 1; }
[ -f "$win_bin/varsel.exe" ] || { echo "FAIL: no varsel.exe in $2"; exit 1; }
wine_under_xvfb "$@"

wine_workspace varsel-window-wine

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
for part in "$here/../mapi_stub:stub" "$here/driver:driver" "$here/planted:planted"; do
  cmake -S "${part%%:*}" -B "$tmp/${part##*:}" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" >/dev/null
  cmake --build "$tmp/${part##*:}" >/dev/null
done

# The Windows station: the demo copy with the program, the stub MAPI32.DLL beside it and the
# mail going through MAPI; its folders as Windows names them.
station="$tmp/station"
bash "$repo/scripts/prepare-demo.sh" "$repo/demo" "$station" >/dev/null
set_key() {  # file key value (UTF-8 value, written as Windows-1251)
  local value
  value=$(printf '%s' "$3" | iconv -f UTF-8 -t CP1251 | sed -e 's/[\\&|]/\\&/g')
  LC_ALL=C sed -i -e "s|^$2=.*\$|$2=$value\r|" "$1"
}
set_key "$station/OSTREL.CNF" Src "$(winpath "$station/ascents")"
set_key "$station/OSTREL.CNF" SendingBUFRPath "$(winpath "$station/send")\\"
set_key "$station/OSTREL.CNF" Client mapi
# The stand-in MAPI32.DLL goes into system32 (wine_install_mapi_stub, once the prefix is
# there); beside the program lies a planted one, which must never be loaded.
cp "$win_bin/varsel.exe" "$station/"
cp "$tmp/planted/MAPI32.DLL" "$station/MAPI32.DLL"
# The station's WIGOS identifier, the first line of [BUFR]: it brings the high-resolution BUFR.
add_wigos_id() {
  LC_ALL=C sed -i -e 's|^\[BUFR\]\r$|[BUFR]\r\nWIGOSId=0-20000-0-26063\r|' "$1"
  [ "$(LC_ALL=C grep -c $'^WIGOSId=0-20000-0-26063\r$' "$1")" = 1 ] || { echo "FAIL: no WIGOSId in $1"; exit 1; }
}

# The Linux reference: the same products from the Linux build into its outbox, in tag order.
linux="$tmp/linux"
bash "$repo/scripts/prepare-demo.sh" "$repo/demo" "$linux" >/dev/null
set_key "$linux/OSTREL.CNF" OutboxPath "$linux/outbox"
add_wigos_id "$linux/OSTREL.CNF"
ascent=$(cd "$station/ascents" && ls *.info | sort | tail -1)  # the newest: today's
tag=0
for product in ttaa ttbb ttcc ttdd layer bufr-ab bufr-abcd bufr-hires; do
  tag=$((tag + 1))
  ls "$linux/outbox" >"$tmp/before"
  "$linux_batch" --home "$linux" "send-$product" "$linux/ascents/$ascent" 2>"$tmp/err" \
    || { echo "FAIL: Linux send-$product: $(cat "$tmp/err")"; exit 1; }
  new=$(ls "$linux/outbox" | grep -vxF -f "$tmp/before")
  mv "$linux/outbox/$new" "$linux/$tag.eml"
  if [ "$tag" -le 5 ]; then "$linux_batch" --home "$linux" "$product" "$linux/ascents/$ascent" >"$linux/$tag.txt"; fi
done

wine_prefix "$tmp"
wine_install_mapi_stub "$tmp/stub/MAPI32.DLL"
export VARSEL_PLANTED_LOG
VARSEL_PLANTED_LOG=$(winpath "$tmp/planted.log")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The program's end after its window has gone; a window that stays ends the test (the prefix's
# wineserver is ended on exit, and with it the program).
ended() {
  drive gone 30 || { fail "the window did not close"; exit 1; }
  wait "$program" || fail "varsel.exe exit status $?"
}
drive() { wine "$tmp/driver/driver.exe" "$@"; }
record="$tmp/record.jsonl"
export VARSEL_MAPI_LOG
VARSEL_MAPI_LOG=$(winpath "$record")

# Control ids are 100 + the control's place in the window model's list.
names=(lblStnInfo btnAscent lblAscent gbxBBB cbxBBB rbtCCx rbtRRx cmbBBBChar lblBBB cmbRaRa
       btnTTAA btnTTBB btnTTCC btnTTDD btnLayer btnBUFRAB btnBUFRCD btnClose2 btnJournal btnBUFRHiRes lblCheck btnPreview
       lblWatcher lblPending)
id() { local i; for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && echo $((100 + i)); done; }
# name → "enabled<TAB>checked<TAB>selected<TAB>x y w h<TAB>text<TAB>visible" from a dump
control() { awk -F'\t' -v id="$(id "$2")" '$1 == id { print $4 "\t" $5 "\t" $6 "\t" $7 "\t" $8 "\t" $3 }' "$1"; }
expect() {  # dump name field(1 enabled, 2 checked, 3 selected, 4 rect, 5 text, 6 visible) value
  local got
  got=$(control "$1" "$2" | cut -f"$3")
  [ "$got" = "$4" ] || fail "$2: field $3 is '$got', expected '$4'"
}
# The window at start: its title (the station's index in it), its client size, and each
# control's place, state and text; BUFR-ВР is there in both cases, shown only with the WIGOS
# identifier.
check_start() {  # dump client-height BUFR-ВР-visible
  head -1 "$1" | grep -qxF "$(printf 'window\t396 %s\tАэрология - отправка — Varsel 26063' "$2")" \
    || fail "window: $(head -1 "$1"), expected 396 $2"
  while read -r name rect text enabled; do
    expect "$1" "$name" 4 "${rect//,/ }"
    expect "$1" "$name" 1 "$enabled"
    expect "$1" "$name" 6 "$([ "$name" = btnBUFRHiRes ] && echo "$3" || echo 1)"
    [ "$text" = - ] || expect "$1" "$name" 5 "${text//_/ }"
  done <<'TABLE'
lblStnInfo 0,0,398,30 26063-центр_сообщений(АП-ЗОРН) 1
btnAscent 139,31,132,40 Выпуск 1
btnPreview 10,37,96,30 Просмотр 0
btnJournal 290,37,96,30 Журнал 1
lblAscent 11,73,375,29 Выберите_выпуск 1
lblCheck 11,102,375,16 - 1
gbxBBB 7,118,382,61 BBB: 1
cbxBBB 19,141,58,21 + 1
rbtCCx 98,141,79,21 CCx 0
rbtRRx 176,141,78,21 RRx 0
cmbBBBChar 254,136,57,28 A 0
lblBBB 332,141,6,20 - 1
lblWatcher 4,180,132,32 - 1
lblPending 261,180,132,32 - 1
cmbRaRa 139,182,119,24 - 1
btnTTAA 70,214,132,41 TTAA 0
btnTTCC 208,214,132,41 TTCC 0
btnTTBB 70,264,132,40 TTBB 0
btnTTDD 208,264,132,40 TTDD 0
btnBUFRAB 70,313,132,41 BUFR-AB 0
btnLayer 208,313,132,41 СЛОЙ 0
btnBUFRCD 70,362,132,41 BUFR-ABCD 0
btnClose2 208,362,132,41 Выход 1
btnBUFRHiRes 70,411,132,41 BUFR-ВР 0
TABLE
  expect "$1" rbtRRx 2 1
  [ "$(grep -c . "$1")" = 25 ] || fail "the window has $(($(grep -c . "$1") - 1)) controls, expected 24"
}

# The demo station as it comes (no WIGOS identifier): BUFR-ВР hidden, the window 396 x 405.
before=$failures
(cd "$station" && exec wine "$station/varsel.exe" >"$tmp/varsel-plain.out" 2>&1) &
program=$!
drive wait 60 || { fail "the main window did not appear"; drive box 1 || true; exit 1; }
drive dump >"$tmp/plain.txt"
check_start "$tmp/plain.txt" 405 0
drive close
if drive box 3 >"$tmp/box.txt"; then fail "a box on exit: $(cat "$tmp/box.txt")"; drive press 1 || true; fi
ended
[ "$failures" -eq "$before" ] && echo "ok   main window without WIGOSId: 24 controls with their places, texts and states, BUFR-ВР hidden, 396 x 405"

# With the WIGOS identifier: BUFR-ВР shown in a row of its own, the window 396 x 454.
add_wigos_id "$station/OSTREL.CNF"
before=$failures
(cd "$station" && exec wine "$station/varsel.exe" >"$tmp/varsel.out" 2>&1) &
program=$!
drive wait 60 || { fail "the main window did not appear"; drive box 1 || true; exit 1; }
drive dump >"$tmp/start.txt"
check_start "$tmp/start.txt" 454 1
[ "$failures" -eq "$before" ] && echo "ok   main window with WIGOSId: BUFR-ВР shown below BUFR-ABCD, 396 x 454"

# The ascent: the open dialog with its two filters and the recent mask in its file-name box.
before=$failures
drive click "$(id btnAscent)"
drive open "$(winpath "$station/ascents/$ascent")" >"$tmp/open.txt" || fail "no open dialog: $(cat "$tmp/open.txt")"
grep -qxF "$(printf 'filter*\tПоследние выпуски')" "$tmp/open.txt" || fail "first filter: $(cat "$tmp/open.txt")"
grep -qxF "$(printf 'filter\tВсе выпуски')" "$tmp/open.txt" || fail "second filter: $(cat "$tmp/open.txt")"
grep -q "^filename	.*\*\.info;.*\*\.info\$" "$tmp/open.txt" || fail "file-name box: $(grep filename "$tmp/open.txt")"
mask=$(sed -n 's/^filename	//p' "$tmp/open.txt")
grep -qxF "$(printf 'filename-back	%s' "$mask")" "$tmp/open.txt" || fail "back on the first filter: $(grep filename-back "$tmp/open.txt")"
grep -qxF "$(printf 'newfolder	hidden')" "$tmp/open.txt" || fail "new-folder button: $(grep newfolder "$tmp/open.txt" || echo 'no toolbar')"
sleep 2
if drive box 1 >"$tmp/box.txt"; then fail "a box after the ascent choice: $(cat "$tmp/box.txt")"; drive press 1 || true; fi
drive dump >"$tmp/ascent.txt"
for b in btnTTAA btnTTBB btnTTCC btnTTDD btnLayer btnBUFRAB btnBUFRCD btnBUFRHiRes btnPreview; do expect "$tmp/ascent.txt" "$b" 1 1; done
label=$(control "$tmp/ascent.txt" lblAscent | cut -f5)
case "$label" in "${ascent%.info}|"*" ВСВ") ;; *) fail "lblAscent shows '$label'" ;; esac
[ "$failures" -eq "$before" ] && echo "ok   ascent chosen in the open dialog: $label"
mkdir -p "$shots"
if drive shot "$(winpath "$tmp/window.bmp")" && python3 "$here/bmp_to_png.py" "$tmp/window.bmp" "$shots/win32-main-window-ascent.png"; then
  echo "     screenshot: $shots/win32-main-window-ascent.png"
else
  fail "no screenshot of the window"
fi

# «Просмотр»: the preview window (class TVarselPreview) with the diagram drawn by GDI, within
# the screen with «Закрыть», the tabs and the levels inside it. In the diagram's area of the
# screenshot the temperature and dew-point curves in their pens' exact colours over a white
# background; the emagram moves the temperature curve; Esc closes the
# window (the key routed to it by the main window's loop), the main window stays.
before=$failures
drive click "$(id btnPreview)"
if drive window TVarselPreview 20 >"$tmp/preview.txt"; then
  head -1 "$tmp/preview.txt" | grep -qF "$(printf '\tПросмотр выпуска — %s' "${ascent%.info}")" \
    || fail "preview caption: $(head -1 "$tmp/preview.txt")"
  drive shot "$(winpath "$tmp/preview.bmp")" TVarselPreview \
    && python3 "$here/bmp_to_png.py" "$tmp/preview.bmp" "$shots/win32-preview-window.png" \
    || fail "no screenshot of the preview"
  drive click 302 TVarselPreview
  sleep 0.5
  drive window TVarselPreview 5 >"$tmp/preview-emagram.txt"
  awk -F'\t' '$1 == 302 && $5 == 1 { on = 1 } END { exit !on }' "$tmp/preview-emagram.txt" || fail "the emagram's radio button is not checked"
  drive shot "$(winpath "$tmp/emagram.bmp")" TVarselPreview || fail "no screenshot of the emagram"
  python3 - "$tmp/preview.txt" "$tmp/preview.bmp" "$tmp/emagram.bmp" <<'PY' || fail "preview diagram: see above"
import struct, sys
dump, *shots = sys.argv[1:]
lines = [l.rstrip("\n").split("\t") for l in open(dump, encoding="utf-8")]
cw, ch = map(int, lines[0][1].split())
view = next(l for l in lines[1:] if l[0] == "303")
vx, vy, vw, vh = map(int, view[6].split())
def pixels(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    stride = (w * 3 + 3) & ~3
    border = (w - cw) // 2
    x0, y0 = border + vx, h - border - ch + vy  # the client's corner below the caption
    out = {}
    for y in range(y0, y0 + vh):
        row = offset + (h - 1 - y) * stride
        for x in range(x0, x0 + vw):
            b, g, r = data[row + 3 * x: row + 3 * x + 3]
            out.setdefault((r << 16) | (g << 8) | b, []).append(x - x0)
    return out
skew, emagram = (pixels(p) for p in shots)
ok = True
# Within the 1024 x 768 screen of the Xvfb, «Закрыть» (IDCANCEL), the tabs and the levels whole
# inside the client area.
if cw > 1024 or ch > 768:
    print(f"FAIL: the preview's client area {cw} x {ch} is larger than the 1024 x 768 screen"); ok = False
for cid, name in (("2", "«Закрыть»"), ("305", "the tabs"), ("306", "the levels")):
    row = next((l for l in lines[1:] if l[0] == cid), None)
    if row is None:
        print(f"FAIL: no {name} in the preview"); ok = False; continue
    x, y, w, h = map(int, row[6].split())
    if x < 0 or y < 0 or x + w > cw or y + h > ch:
        print(f"FAIL: {name} at {x} {y} {w} {h} outside the client area {cw} x {ch}"); ok = False
for name, rgb in (("temperature", 0xd0021b), ("dew point", 0x1a7f37)):
    n = len(skew.get(rgb, []))
    if n < 300:
        print(f"FAIL: {n} pixels of the {name} curve ({rgb:06x}) in the diagram, expected 300 or more"); ok = False
white = len(skew.get(0xffffff, []))
if white < vw * vh // 3:
    print(f"FAIL: {white} white pixels of {vw * vh}: the diagram's background is not painted"); ok = False
if len(skew) < 8:
    print(f"FAIL: {len(skew)} colours in the diagram"); ok = False
red = [sum(c.get(0xd0021b, [0])) / max(1, len(c.get(0xd0021b, []))) for c in (skew, emagram)]
if abs(red[0] - red[1]) < 20:
    print(f"FAIL: the temperature curve's mean x {red[0]:.0f} (skew-T) and {red[1]:.0f} (emagram)"); ok = False
sys.exit(0 if ok else 1)
PY
  drive key 27 TVarselPreview
  drive gone 10 TVarselPreview || fail "Esc did not close the preview"
  drive wait 2 || fail "the main window went with the preview"
else
  fail "no preview window"
fi
[ "$failures" -eq "$before" ] && echo "ok   «Просмотр»: the preview window within the screen, its curves drawn (skew-T, emagram), closed by Esc; screenshot $shots/win32-preview-window.png"

# The eight send buttons in tag order; each must end in one MAPISendMail call and no other box.
calls() { if [ -f "$record" ]; then wc -l <"$record"; else echo 0; fi; }
for b in btnTTAA btnTTBB btnTTCC btnTTDD btnLayer btnBUFRAB btnBUFRCD btnBUFRHiRes; do
  count=$(calls)
  drive click "$(id "$b")"
  for _ in $(seq 1 150); do
    [ "$(calls)" -gt "$count" ] && break
    sleep 0.2
  done
  [ "$(calls)" -gt "$count" ] || fail "$b: no MAPISendMail call"
  if drive box 1 >"$tmp/box.txt"; then fail "$b: a box: $(cat "$tmp/box.txt")"; drive press 1 || true; fi
done
python3 "$here/check_window_mail.py" "$record" "$linux" || failures=$((failures + 1))

# The sent marks (a check beside the caption) on the eight buttons, then the journal window:
# its eight rows, newest first, the product filter, a row's detail.
before=$failures
sleep 1
drive marks >"$tmp/marks.txt"
for b in btnTTAA btnTTBB btnTTCC btnTTDD btnLayer btnBUFRAB btnBUFRCD btnBUFRHiRes; do
  grep -qxF "$(printf '%s	1' "$(id "$b")")" "$tmp/marks.txt" || fail "$b: no sent mark"
done
for b in btnAscent btnClose2 btnJournal; do
  grep -qxF "$(printf '%s	0' "$(id "$b")")" "$tmp/marks.txt" || fail "$b: marked"
done
drive shot "$(winpath "$tmp/sent.bmp")" && python3 "$here/bmp_to_png.py" "$tmp/sent.bmp" "$shots/win32-main-window-sent.png" \
  || fail "no screenshot of the sent marks"
# The mark and the whole caption inside each marked button: no ink of them within 5 pixels of
# the button's edges (a caption cut by the button, as «✓BUFR-ABCD»'s «D» was, runs to its frame).
drive dump >"$tmp/sent.txt"
python3 - "$tmp/sent.txt" "$tmp/sent.bmp" $(for b in btnTTAA btnTTBB btnTTCC btnTTDD btnLayer btnBUFRAB btnBUFRCD btnBUFRHiRes; do echo "$b=$(id "$b")"; done) <<'PY' || fail "sent marks: see above"
import struct, sys
dump, shot, *buttons = sys.argv[1:]
lines = [l.rstrip("\n").split("\t") for l in open(dump, encoding="utf-8")]
cw, ch = map(int, lines[0][1].split())
data = open(shot, "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
w, h = struct.unpack_from("<ii", data, 18)
stride = (w * 3 + 3) & ~3
border = (w - cw) // 2
x0, y0 = border, h - border - ch
def rgb(x, y):
    row = offset + (h - 1 - (y0 + y)) * stride + 3 * (x0 + x)
    b, g, r = data[row:row + 3]
    return r, g, b
ok = True
for entry in buttons:
    name, cid = entry.split("=")
    bx, by, bw, bh = map(int, next(l for l in lines[1:] if l[0] == cid)[6].split())
    inside = [(x, y) for y in range(by + 3, by + bh - 3) for x in range(bx + 3, bx + bw - 3)]
    face = max(set(rgb(x, y) for x, y in inside[::7]), key=lambda c: sum(rgb(x, y) == c for x, y in inside[::7]))
    ink = [x for x, y in inside if sum(abs(a - b) for a, b in zip(rgb(x, y), face)) > 150]
    if not ink:
        print(f"FAIL: {name}: no caption drawn"); ok = False
    elif min(ink) < bx + 5 or max(ink) > bx + bw - 6:
        print(f"FAIL: {name}: its mark or caption runs from x {min(ink)} to {max(ink)}, the button {bx}..{bx + bw - 1}")
        ok = False
sys.exit(0 if ok else 1)
PY
drive click "$(id btnJournal)"
drive journal 20 >"$tmp/journal.txt" || fail "no journal window"
[ "$(grep -c '^row' "$tmp/journal.txt")" = 8 ] || fail "the journal window lists $(grep -c '^row' "$tmp/journal.txt") rows, expected 8"
rows=$(grep '^row' "$tmp/journal.txt" | cut -f4 | tr '\n' ' ')
[ "$rows" = "BUFR-ВР BUFR-ABCD BUFR-AB СЛОЙ TTDD TTCC TTBB TTAA " ] || fail "journal rows, newest first: $rows"
[ "$(grep '^row' "$tmp/journal.txt" | cut -f7,8 | sort -u)" = "$(printf 'mapi	отправлено')" ] \
  || fail "journal routes and results: $(grep '^row' "$tmp/journal.txt" | cut -f7,8 | sort -u | tr '\n' ' ')"
grep -q '^detail	.*Продукт: BUFR-ВР\\r\\n.*Результат: отправлено' "$tmp/journal.txt" || fail "journal detail: $(grep '^detail' "$tmp/journal.txt")"
product=$(grep '^products' "$tmp/journal.txt" | tr '\t' '\n' | grep -nxF TTCC | cut -d: -f1)
drive journal 5 $((product - 2)) >"$tmp/journal-ttcc.txt" || fail "no journal window for the filter"
[ "$(grep '^row' "$tmp/journal-ttcc.txt" | cut -f4 | tr '\n' ' ')" = "TTCC " ] || fail "filtered by TTCC: $(grep '^row' "$tmp/journal-ttcc.txt" | tr '\n' ' ')"
drive journal-close || fail "no journal window to close"
[ "$failures" -eq "$before" ] && echo "ok   sent marks on the eight buttons, mark and caption inside each; the journal window: 8 rows newest first, product filter, detail"

# TTAA once more: the duplicate question (a task dialog), answered by Enter (its default is
# «Нет»), by Esc and by «Нет»: nothing goes out.
before=$failures
count=$(calls)
for answer in "key 13:Enter" "key 27:Esc" "press 7:«Нет»"; do
  how=${answer%%:*}
  drive click "$(id btnTTAA)"
  if drive box 20 >"$tmp/box.txt"; then
    grep -q 'TTAA этого выпуска уже отправлен .* ВСВ. Отправить ещё раз?' "$tmp/box.txt" || fail "the duplicate question: $(cat "$tmp/box.txt")"
    if [ "${how% *}" = key ]; then drive boxkey "${how#* }"; else drive press "${how#* }"; fi
    sleep 1
    if drive box 2 >/dev/null; then fail "${answer#*:} left the duplicate question open"; drive press 7 || true; fi
  else
    fail "no duplicate question on TTAA"
  fi
  sleep 1
  [ "$(calls)" = "$count" ] || { fail "TTAA went out again after ${answer#*:}"; count=$(calls); }
done
[ "$failures" -eq "$before" ] && echo "ok   the duplicate question on a sent product: Enter, Esc and «Нет» send nothing"

# Exit: the sequence number advanced by the three BUFR messages is written back.
before=$failures
drive click "$(id btnClose2)"
if drive box 3 >"$tmp/box.txt"; then fail "a box on exit: $(cat "$tmp/box.txt")"; drive press 1 || true; fi
ended
cmp -s "$linux/ASCVAR.CNF" "$station/ASCVAR.CNF" || fail "ASCVAR.CNF after exit differs from the Linux one"
[ "$failures" -eq "$before" ] && echo "ok   exit writes ASCVAR.CNF as the Linux build does"

# A program without a station beside it: the configuration folder is %APPDATA%\Varsel, which it
# creates, and a message box says that OSTREL.CNF is missing, captioned with the application
# title (no OSTREL.CNF, no index: «Varsel 0», as in the Qt window).
before=$failures
mkdir -p "$tmp/bare"
cp "$win_bin/varsel.exe" "$tmp/bare/"
(cd "$tmp/bare" && exec wine "$tmp/bare/varsel.exe" >"$tmp/bare.out" 2>&1) &
program=$!
if drive box 60 >"$tmp/box.txt"; then
  grep -qxF "$(printf 'caption	Varsel 0')" "$tmp/box.txt" || fail "the first box's caption: $(head -1 "$tmp/box.txt")"
  grep -q 'AppData\\Roaming\\Varsel\\ нет файла OSTREL.CNF' "$tmp/box.txt" || fail "the first box: $(cat "$tmp/box.txt")"
  drive press 1
else
  fail "no box about the missing OSTREL.CNF"
fi
[ -d "$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Varsel" ] || fail "no %APPDATA%\\Varsel"
# Whatever else the defaults bring up is answered; then the window is closed.
for _ in 1 2 3 4 5; do
  if drive wait 5; then break; fi
  drive box 1 >/dev/null && drive press 1 || true
done
drive close || true
for _ in 1 2 3; do drive box 2 >/dev/null && drive press 1 || true; done
drive gone 30 || fail "the window on defaults did not close"
wait "$program" || true
[ "$failures" -eq "$before" ] && echo "ok   without a station: %APPDATA%\\Varsel and the message box about OSTREL.CNF"

# The preview of an ascent with findings, at 144 DPI: the older ascent with 25 °C at 700 hPa
# (a temperature out of the profile, a superadiabatic layer above it, TTAA in the KN4 file
# disagreeing). Choosing the first finding bands its level across the diagram, which no band
# crossed before, and selects it in the list; «Закрыть» is 96 × 26 at the window's scale.
preview_findings() {
  local older rows
  older=$(cd "$station/ascents" && ls *.info | sort | head -1)
  LC_ALL=C sed -i -e 's/^\(.* 700\.00\) *-*[0-9.]* /\1   25.0 /' "$station/ascents/${older%.info}.tae3"
  LC_ALL=C grep -q ' 700\.00   25\.0 ' "$station/ascents/${older%.info}.tae3" || { fail "no 700 hPa level in $older"; return; }
  drive click "$(id btnAscent)"
  drive open "$(winpath "$station/ascents/$older")" >/dev/null || { fail "no open dialog for $older"; return; }
  for _ in $(seq 1 40); do
    drive dump >"$tmp/dpi-ascent.txt"
    [ "$(control "$tmp/dpi-ascent.txt" btnPreview | cut -f1)" = 1 ] && break
    sleep 0.25
  done
  drive click "$(id btnPreview)"
  drive window TVarselPreview 20 >"$tmp/findings.txt" || { fail "no preview of $older"; return; }
  grep -qx "$(printf '2\tButton\t1\t1\t0\t-1\t[0-9]* [0-9]* 144 39\tЗакрыть')" "$tmp/findings.txt" \
    || fail "«Закрыть» at 144 DPI: $(grep -P '^2\t' "$tmp/findings.txt")"
  drive shot "$(winpath "$tmp/findings-before.bmp")" TVarselPreview || fail "no screenshot of the findings' preview"
  drive select 304 0 TVarselPreview || fail "no first finding to choose"
  drive window TVarselPreview 5 >"$tmp/findings-chosen.txt"
  awk -F'\t' '$1 == 304 && $6 == 0 { on = 1 } END { exit !on }' "$tmp/findings-chosen.txt" \
    || fail "the first finding is not selected: $(grep -P '^304\t' "$tmp/findings-chosen.txt")"
  drive shot "$(winpath "$tmp/findings.bmp")" TVarselPreview || fail "no screenshot of the chosen finding"
  python3 "$here/bmp_to_png.py" "$tmp/findings.bmp" "$shots/win32-preview-finding.png" || true
  python3 - "$tmp/findings.txt" "$tmp/findings-before.bmp" "$tmp/findings.bmp" <<'PY' || fail "the chosen finding's band: see above"
import struct, sys
dump, before, after = sys.argv[1:]
lines = [l.rstrip("\n").split("\t") for l in open(dump, encoding="utf-8")]
cw, ch = map(int, lines[0][1].split())
vx, vy, vw, vh = map(int, next(l for l in lines[1:] if l[0] == "303")[6].split())
def count(path, rgb):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    stride = (w * 3 + 3) & ~3
    border = (w - cw) // 2
    x0, y0 = border + vx, h - border - ch + vy
    want = bytes((rgb & 0xff, (rgb >> 8) & 0xff, rgb >> 16))
    n = 0
    for y in range(y0, y0 + vh):
        row = offset + (h - 1 - y) * stride + 3 * x0
        line = data[row: row + 3 * vw]
        n += sum(1 for i in range(0, len(line), 3) if line[i:i + 3] == want)
    return n
band = 0xfff09e  # the chosen level's band
flags = count(before, 0xe00000)
b0, b1 = count(before, band), count(after, band)
ok = True
if flags < 20:
    print(f"FAIL: {flags} pixels of the error markers (e00000) on the diagram"); ok = False
if b0 or b1 < vw // 2:
    print(f"FAIL: band pixels {b0} before the choice, {b1} after (expected none, then {vw // 2} or more)"); ok = False
sys.exit(0 if ok else 1)
PY
}

# At 144 DPI (the desktop at 150 %) the window, which declares itself DPI-aware, lays the table
# out at one and a half times its size.
before=$failures
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
(cd "$station" && exec wine "$station/varsel.exe" >"$tmp/varsel-dpi.out" 2>&1) &
program=$!
if drive wait 60; then
  drive dump >"$tmp/dpi.txt"
  head -1 "$tmp/dpi.txt" | grep -q "$(printf '^window\t594 681\t')" || fail "at 144 DPI: $(head -1 "$tmp/dpi.txt"), expected 594 681"
  expect "$tmp/dpi.txt" btnTTAA 4 "105 321 198 62"
  expect "$tmp/dpi.txt" btnJournal 4 "435 56 144 45"
  preview_findings
  drive close
  if drive box 3 >"$tmp/box.txt"; then fail "a box on exit: $(cat "$tmp/box.txt")"; drive press 1 || true; fi
  ended
else
  fail "the main window did not appear at 144 DPI"
fi
[ "$failures" -eq "$before" ] && echo "ok   at 144 DPI: the window 594 x 681, the controls one and a half times their places; the preview's first finding bands its level"

[ ! -e "$tmp/planted.log" ] && echo "ok   the MAPI32.DLL planted beside varsel.exe was never loaded" \
  || fail "the MAPI32.DLL beside varsel.exe was loaded"

echo "window_test: $(( $(date +%s) - started )) s in all (prefix ${WINE_PREFIX_SECONDS} s)"
[ "$failures" -eq 0 ]
