#!/usr/bin/env bash
# Builds the Debian package with ./package, unpacks it into a temporary root and checks it
# from there: the layout, varsel-batch on a copy of the demo station (with --home and through
# ~/.config/varsel), the desktop entry, the manual pages against the programs' usage, and
# lintian (no error).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(nice -n 10 "$src/package" | tail -n 1)
[ -f "$deb" ] || fail "./package printed no package path: $deb"
case "$(basename "$deb")" in
  varsel_*_"$(dpkg --print-architecture)".deb) ;;
  *) fail "unexpected package name $(basename "$deb")" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/varsel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"

for f in usr/bin/varsel usr/bin/varsel-batch \
         usr/share/applications/varsel.desktop usr/share/icons/hicolor/scalable/apps/varsel.svg \
         usr/share/man/man1/varsel.1.gz usr/share/man/man1/varsel-batch.1.gz \
         usr/share/man/ru/man1/varsel.1.gz usr/share/man/ru/man1/varsel-batch.1.gz \
         usr/share/doc/varsel/copyright usr/share/doc/varsel/changelog.gz \
         usr/share/doc/varsel/examples/OSTREL.CNF usr/share/doc/varsel/examples/prepare-demo.sh \
         usr/share/doc/varsel/examples/demo/OSTREL.CNF; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
# (Outputs go through variables: with pipefail, grep -q ending a pipe early fails the pipe.)
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "Depends lacks the Qt libraries: $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == *xdg-utils* ]] || fail "Recommends lacks xdg-utils"
[ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "section is not science"

batch="$root/usr/bin/varsel-batch"
libs=$(ldd "$batch")
[[ $libs != *"not found"* ]] || fail "varsel-batch has unresolved libraries: $libs"
help=$("$batch" --help) || fail "varsel-batch --help failed"
grep -q 'Usage' <<<"$help" || fail "no usage text"

# A copy of the demo station as ./run prepares it, from the installed examples.
home="$work/home"
station="$work/station"
mkdir -p "$home"
bash "$root/usr/share/doc/varsel/examples/prepare-demo.sh" \
  "$root/usr/share/doc/varsel/examples/demo" "$station" >/dev/null
info="$station/ascents/$(date -u +%-d.%-m.%Y)-05.30.info"
[ -f "$info" ] || fail "demo ascent $info not laid out"

bufr=$(HOME="$home" "$batch" --home "$station" bufr-abcd "$info") || fail "bufr-abcd failed"
[ -s "$bufr" ] || fail "bufr-abcd printed $bufr, which is no file"
grep -q 'BUFR' "$bufr" && grep -q '7777' "$bufr" || fail "$bufr holds no BUFR message"
[ ! -e "$home/.config" ] || fail "--home given, yet ~/.config was touched"

# Without --home and VARSEL_HOME the installed program takes ~/.config/varsel, made on first
# use; with the station's files copied there it composes as with --home.
(unset VARSEL_HOME XDG_CONFIG_HOME; HOME="$home" "$batch" ttaa "$info" >/dev/null 2>&1) || true
[ -d "$home/.config/varsel" ] || fail "~/.config/varsel was not created"
cp "$station/OSTREL.CNF" "$station/ASCVAR.CNF" "$home/.config/varsel/"
ttaa=$(unset VARSEL_HOME XDG_CONFIG_HOME; HOME="$home" "$batch" ttaa "$info") ||
  fail "ttaa through ~/.config/varsel failed"
[[ ${ttaa%%$'\n'*} == "TTAA 26063 "* ]] || fail "ttaa subject: ${ttaa%%$'\n'*}"

desktop-file-validate "$root/usr/share/applications/varsel.desktop" ||
  fail "desktop-file-validate"

# Manual pages: no groff warning, and every command and option of the usage text in both
# languages.
words=$(grep -oE -- '--[a-z-]+|\b(send-)?(ttaa|ttbb|ttcc|ttdd|layer|bufr-ab|bufr-abcd|bufr-hires)\b|\bpublish-wis2\b|\bjournal\b' \
  <<<"$help" | sort -u)
for page in man/man1 man/ru/man1; do
  for p in varsel varsel-batch; do
    f="$root/usr/share/$page/$p.1.gz"
    warnings=$(zcat "$f" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l - 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$f: $warnings"
  done
  text=$(zcat "$root/usr/share/$page/varsel-batch.1.gz" | sed 's/\\-/-/g')
  for w in $words; do
    grep -qF -- "$w" <<<"$text" || fail "$page/varsel-batch.1 does not mention $w"
  done
  for w in VARSEL_HOME XDG_CONFIG_HOME OSTREL.CNF ASCVAR.CNF .netrc; do
    for p in varsel varsel-batch; do
      page_text=$(zcat "$root/usr/share/$page/$p.1.gz")
      grep -qF -- "$w" <<<"$page_text" || fail "$page/$p.1 does not mention $w"
    done
  done
done

lintian --fail-on error "$deb" ||
  fail "lintian reported errors"
echo "package test passed: $deb"
