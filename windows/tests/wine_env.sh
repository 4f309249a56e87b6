# Shared set-up of the Windows tests: sourced by windows/tests/*_test.sh.
#
#   wine_require TOOL...     exit 77 (skipped, with a plain message) when a tool is missing
#   wine_under_xvfb "$@"     re-runs the calling script under its own Xvfb unless it already is
#   wine_prefix DIR          a fresh 64-bit Wine prefix in DIR/prefix; HOME and the XDG folders
#                            point into DIR, so Wine writes nothing into the user's own home
#   winpath UNIX-PATH        the path as a Windows program sees it (Z:\...)
#   wine_install_mapi_stub DLL  the stand-in MAPI32.DLL as the prefix's system32\mapi32.dll,
#                            where the programs load it from (and only from there)
#   wine_finish              ends the prefix's wineserver (call before the temp folder goes)
#
# Tests leave their temp folder behind when VARSEL_KEEP_TMP=1.

wine_require() {
  local missing=()
  for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || missing+=("$tool"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "ПРОПУСК $(basename "$0"): не установлено ${missing[*]} (scripts/deps.sh ставит wine64, nsis, xvfb)"
    exit 77
  fi
}

wine_under_xvfb() {
  if [ -z "${VARSEL_WINE_XVFB:-}" ]; then
    export VARSEL_WINE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
  fi
}

wine_prefix() {
  local dir=$1
  mkdir -p "$dir/home" "$dir/xdg-data" "$dir/xdg-config" "$dir/xdg-cache"
  export HOME="$dir/home" XDG_DATA_HOME="$dir/xdg-data" XDG_CONFIG_HOME="$dir/xdg-config" \
    XDG_CACHE_HOME="$dir/xdg-cache"
  export WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all
  # No Mono/Gecko download prompts; no .desktop menu entries for Start-menu shortcuts. mapi32=n:
  # Wine otherwise loads its own built-in mapi32 instead of the file in system32 or beside the
  # executable (and still reports that file's path as the module's file name).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;mapi32=n"
  local start end
  start=$(date +%s%N)
  wineboot -i >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log"; return 1; }
  end=$(date +%s%N)
  WINE_PREFIX_SECONDS=$(( (end - start) / 1000000000 ))
  echo "Wine prefix: ${WINE_PREFIX_SECONDS} s ($WINEPREFIX)"
}

wine_install_mapi_stub() {
  cp "$1" "$WINEPREFIX/drive_c/windows/system32/mapi32.dll"
}

winpath() {
  printf 'Z:%s' "$1" | tr / '\\'
}

# Under set -e a failing last command of an && list ends the shell, so every step is guarded:
# wineserver -k fails when the server has already gone.
wine_finish() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
}

# The test's own temporary folder in $tmp (kept with VARSEL_KEEP_TMP=1), removed with the Wine
# prefix on exit; a Russian workstation's locale where it is installed (Wine takes the ANSI
# code page, 1251, from it); $started for the test's total time.
wine_workspace() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap wine_workspace_cleanup EXIT
  if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
  else
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
  fi
  started=$(date +%s)
}

wine_workspace_cleanup() {
  wine_finish
  if [ "${VARSEL_KEEP_TMP:-}" = 1 ]; then echo "Temp folder kept: $tmp"; else rm -rf "$tmp"; fi
}
