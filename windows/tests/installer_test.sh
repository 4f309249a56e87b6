#!/usr/bin/env bash
# Builds the installer with makensis around stand-in programs (windows/tests/dummy, built with
# cmake/mingw-w64.cmake), installs it silently under Wine into a folder whose name has spaces and
# Cyrillic letters, checks the files, the sample station, the Start-menu shortcut and the
# "Programs and Features" entry, runs an installed program, then uninstalls silently and checks
# that everything is gone; a second round checks that a station's configuration kept beside the
# programs survives the uninstaller. Neither touches the Task Scheduler. A third round installs
# with /WATCH into C:\Program Files\Varsel R&D: the task "Varsel watch" is registered through
# Wine's own schtasks.exe, its definition (logon of the installing user, that user's rights, the
# quoted command line, no time limit) is checked, and the uninstaller removes it; a fourth one
# makes the registration fail and expects exit code 2 with the programs installed. The system32
# schtasks.exe is a recorder (tests/schtasks/) that keeps each command line and task definition
# and runs Wine's schtasks.exe with them: Wine stores only a task's name and settings.
#
#   installer_test.sh [WINDOWS-BUILD-DIR [LINUX-VARSEL-BATCH]]
#
# With WINDOWS-BUILD-DIR (the folder holding the real varsel.exe and varsel-batch.exe) the
# installer is built around those; the installed varsel-batch.exe then composes TTAA on the
# installed sample station (a Cyrillic path) with the bytes LINUX-VARSEL-BATCH gives on demo/,
# and keeps its configuration in %APPDATA%\Varsel, its own folder holding no OSTREL.CNF.
# Exit 0: passed, 1: failed, 77: skipped (a tool is missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/wine_env.sh"
wine_require x86_64-w64-mingw32-g++-posix cmake makensis wine wineboot wineserver xvfb-run python3
wine_under_xvfb "$@"

wine_workspace varsel-installer

real=${1:+$(realpath "$1")}
linux_batch=${2:+$(realpath "$2")}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cross_build() {  # SOURCE-DIR BUILD-DIR
  cmake -S "$1" -B "$2" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" >/dev/null
  cmake --build "$2" >/dev/null
}
if [ -n "$real" ]; then
  mkdir -p "$tmp/dummy"
  cp "$real/varsel.exe" "$real/varsel-batch.exe" "$tmp/dummy/"
else
  cross_build "$here/dummy" "$tmp/dummy"
fi
cross_build "$here/schtasks" "$tmp/schtasks"
for exe in "$tmp"/dummy/varsel.exe "$tmp"/dummy/varsel-batch.exe; do
  # Nothing from the toolchain may be needed beside the programs.
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  case "$imports" in
    *libstdc++*|*libgcc*|*libwinpthread*) echo "FAIL: $(basename "$exe") needs toolchain DLLs: $imports"; exit 1 ;;
  esac
done

# The licences of the libraries in the programs: the real ones beside a real build, else stand-ins.
licences="$tmp/licences"
if [ -n "$real" ] && [ -d "$real/thirdparty/prefix/licences" ]; then
  licences="$real/thirdparty/prefix/licences"
else
  mkdir -p "$licences"
  for f in README.txt OpenSSL-LICENSE.txt mosquitto-EPL-2.0.txt mosquitto-EDL-1.0.txt SQLite-LICENSE.md; do
    echo "stand-in $f" >"$licences/$f"
  done
fi

version=0.0.0-test
makensis -V2 -WX -DVERSION="$version" -DVARSEL_EXE="$tmp/dummy/varsel.exe" \
  -DBATCH_EXE="$tmp/dummy/varsel-batch.exe" -DSTATION_DIR="$repo/demo" -DOUTDIR="$tmp" \
  -DLICENCES_DIR="$licences" \
  "$repo/windows/installer/varsel.nsi" >"$tmp/makensis.log" || { cat "$tmp/makensis.log"; exit 1; }
setup="$tmp/varsel-setup-$version.exe"
[ -f "$setup" ] || { echo "FAIL: makensis did not write $(basename "$setup")"; exit 1; }

wine_prefix "$tmp"

drive_c="$WINEPREFIX/drive_c"
install_win='C:\Метео\Varsel отправка'
install_dir="$drive_c/Метео/Varsel отправка"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Varsel — отправка.lnk"
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varsel'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The recorder where the installer calls schtasks.exe, Wine's own in a folder of its own. Wine
# would run its built-in schtasks.exe for any file of that name in system32 (schtasks.exe=n),
# and could not run its own as a native file elsewhere (the path's =b).
system32="$drive_c/windows/system32"
tasks="$system32/tasks"
mkdir -p "$drive_c/wine-schtasks"
mv "$system32/schtasks.exe" "$drive_c/wine-schtasks/schtasks.exe"
cp "$tmp/schtasks/schtasks.exe" "$system32/schtasks.exe"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;schtasks.exe=n;C:\\wine-schtasks\\schtasks.exe=b"
export VARSEL_SCHTASKS_REAL='C:\wine-schtasks\schtasks.exe'
export VARSEL_SCHTASKS_LOG=$(winpath "$tmp/schtasks.log")
schtasks_calls() { cat "$tmp/schtasks.log" 2>/dev/null || true; }
# In the session wineboot -i started, Wine's Task Scheduler cannot be reached (RpcSs does not
# start; schtasks.exe fails, 0x80041315): the installs run in a new one.
wineserver -k 2>/dev/null || true

# /D= must come last and unquoted, so a folder with spaces goes in as separate words: Wine
# would quote a single argument that holds spaces, and the installer then ignores it. Options
# (/WATCH) go before it. Returns the installer's exit code.
install() {
  local words rc=0
  read -r -a words <<<"$install_win"
  wine "$setup" /S "$@" "/D=${words[0]}" "${words[@]:1}" || rc=$?
  wineserver -w
  return "$rc"
}
# The uninstaller copies itself to %TEMP% and returns at once; wineserver -w waits for the copy.
uninstall() {
  wine "$install_dir/uninstall.exe" /S
  wineserver -w
}
# The uninstall entry as regedit exports it (UTF-16), or nothing when the key is absent.
registry_entry() {
  rm -f "$tmp/entry.reg"
  wine regedit /E "$(winpath "$tmp/entry.reg")" "$key" >/dev/null 2>&1 || true
  [ -f "$tmp/entry.reg" ] && iconv -f UTF-16 -t UTF-8 "$tmp/entry.reg" | tr -d '\r'
  return 0
}

# --- round 1: install, check, uninstall, check ----------------------------------------------
install || fail "the installer exited with $?"
[ ! -e "$tasks/Varsel watch" ] || fail "the task «Varsel watch» is registered without /WATCH"
cmp -s "$tmp/dummy/varsel.exe" "$install_dir/varsel.exe" || fail "varsel.exe not installed as built"
cmp -s "$tmp/dummy/varsel-batch.exe" "$install_dir/varsel-batch.exe" || fail "varsel-batch.exe not installed as built"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstall.exe"
diff -r "$repo/demo" "$install_dir/Пример станции" >/dev/null || fail "the sample station differs from demo/"
diff -r "$licences" "$install_dir/Лицензии" >/dev/null || fail "the licences are not installed as given"
for f in OpenSSL-LICENSE.txt mosquitto-EPL-2.0.txt mosquitto-EDL-1.0.txt SQLite-LICENSE.md; do
  [ -s "$install_dir/Лицензии/$f" ] || fail "no licence $f"
done

# Installed programs run from their folder with nothing but Windows beside them.
if [ -z "$real" ]; then
  out=$(wine "$install_dir/varsel-batch.exe" | tr -d '\r') || true
  [ "$out" = "varsel-batch 42" ] || fail "installed varsel-batch.exe printed '$out'"
else
  # The sample's ascent as scripts/prepare-demo.sh makes it: under today's name, its reports
  # dated to that day.
  today=$(date -u +%-d.%-m.%Y)
  bash "$repo/scripts/prepare-demo.sh" "$install_dir/Пример станции" "$tmp/prepared" >/dev/null
  for f in "$tmp/prepared/ascents/$today"-05.30.*; do
    cp "$f" "$install_dir/Пример станции/ascents/"
  done
  sample_win="$install_win\\Пример станции"
  wine "$install_dir/varsel-batch.exe" --home "$sample_win" ttaa "$sample_win\\ascents\\$today-05.30.info" \
    >"$tmp/ttaa.win" 2>"$tmp/ttaa.err" || fail "installed varsel-batch.exe ttaa: $(cat "$tmp/ttaa.err")"
  if [ -n "$linux_batch" ]; then
    bash "$repo/scripts/prepare-demo.sh" "$repo/demo" "$tmp/linux-demo" >/dev/null
    "$linux_batch" --home "$tmp/linux-demo" ttaa "$tmp/linux-demo/ascents/$today-05.30.info" >"$tmp/ttaa.linux" 2>/dev/null \
      || fail "Linux varsel-batch ttaa failed"
    cmp -s "$tmp/ttaa.linux" "$tmp/ttaa.win" || fail "installed varsel-batch.exe composes other TTAA bytes than Linux"
  fi
  appdata="$drive_c/users/$(whoami)/AppData/Roaming/Varsel"
  wine "$install_dir/varsel-batch.exe" journal >/dev/null 2>&1 || true
  [ -d "$appdata" ] || fail "no %APPDATA%\\Varsel after a run without --home ($(ls "$drive_c/users/$(whoami)/AppData/Roaming" 2>&1 | tr '\n' ' '))"
fi

if [ -f "$shortcut" ]; then
  # A shell link holds its target as UTF-16LE text.
  target=$(printf '%s\\varsel.exe' "$install_win" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n')
  od -An -tx1 "$shortcut" | tr -d ' \n' | grep -q "$target" || fail "the shortcut does not point at varsel.exe"
else
  fail "no Start-menu shortcut «Varsel — отправка»"
fi

entry=$(registry_entry)
expect_entry() {  # line expected in the exported key
  grep -qxF "$1" <<<"$entry" || fail "uninstall entry lacks $1"
}
escaped=${install_win//\\/\\\\}
expect_entry '"DisplayName"="Varsel"'
expect_entry "\"DisplayVersion\"=\"$version\""
expect_entry "\"InstallLocation\"=\"$escaped\""
expect_entry "\"UninstallString\"=\"\\\"$escaped\\\\uninstall.exe\\\"\""
expect_entry "\"QuietUninstallString\"=\"\\\"$escaped\\\\uninstall.exe\\\" /S\""

uninstall
[ ! -e "$install_dir" ] || fail "the install folder is left after uninstall: $(find "$install_dir" | head -5 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the shortcut is left after uninstall"
[ -z "$(registry_entry)" ] || fail "the uninstall entry is left after uninstall"
[ "$failures" -eq 0 ] && echo "ok   install, run, uninstall"

# --- round 2: a station configured beside the programs keeps its files ----------------------
before=$failures
install
printf '[Station]\r\nStationInd=26063\r\n' >"$install_dir/OSTREL.CNF"
uninstall
left=$(cd "$install_dir" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./OSTREL.CNF " ] || fail "after uninstall the folder holds '$left', expected only ./OSTREL.CNF"
[ ! -e "$shortcut" ] || fail "the shortcut is left after the second uninstall"
[ "$failures" -eq "$before" ] && echo "ok   configuration beside the programs survives uninstall"
[ -z "$(schtasks_calls)" ] || fail "without /WATCH the installer or uninstaller ran schtasks.exe: $(schtasks_calls | tr '\n' ' ')"

# --- round 3: /WATCH registers the task, the uninstaller removes it -------------------------
before=$failures
install_win='C:\Program Files\Varsel R&D'
install_dir="$drive_c/Program Files/Varsel R&D"
user=$(wine cmd /c 'echo %USERDOMAIN%\%USERNAME%' | tr -d '\r\n')
install /WATCH || fail "the installer with /WATCH exited with $?"
[ -f "$tasks/Varsel watch" ] || fail "no task «Varsel watch» after an install with /WATCH (schtasks.exe ran: $(schtasks_calls | tr '\n' ' '))"
create=$(grep -n '^/Create /TN "Varsel watch" /XML ' "$tmp/schtasks.log" 2>/dev/null | tail -1 | cut -d: -f1 || true)
if [ -n "$create" ] && [ -f "$tmp/schtasks.log.$create.xml" ]; then
  python3 "$here/check_watch_task.py" "$tmp/schtasks.log.$create.xml" "$install_win" "$user" || failures=$((failures + 1))
else
  fail "schtasks.exe was not called with /Create /TN \"Varsel watch\" /XML: $(schtasks_calls | tr '\n' ' ')"
fi
uninstall
[ ! -e "$tasks/Varsel watch" ] || fail "the task «Varsel watch» is left after uninstall"
[ ! -e "$install_dir" ] || fail "the install folder is left after the uninstall with the task"
[ "$failures" -eq "$before" ] && echo "ok   /WATCH: task «Varsel watch» at $user's logon, \"$install_win\\varsel-batch.exe\" watch; removed by uninstall"

# --- round 4: a registration that fails is reported ------------------------------------------
# A folder where Wine keeps the task's file makes schtasks.exe fail.
before=$failures
rm -f "$tasks/Varsel watch"
mkdir "$tasks/Varsel watch"
rc=0
install /WATCH || rc=$?
[ "$rc" -eq 2 ] || fail "the installer exited with $rc when the task could not be registered, expected 2"
cmp -s "$tmp/dummy/varsel-batch.exe" "$install_dir/varsel-batch.exe" || fail "no varsel-batch.exe after the task's registration failed"
[ "$failures" -eq "$before" ] && echo "ok   a failed registration: exit code 2, the programs installed"

echo "installer_test: $(( $(date +%s) - started )) s in all (prefix ${WINE_PREFIX_SECONDS} s)"
[ "$failures" -eq 0 ]
