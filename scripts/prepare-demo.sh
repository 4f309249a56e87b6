#!/usr/bin/env bash
# Copies a demo station (demo/ or demo-profile/) to a writable folder and renames its sample
# ascents so that they are dated yesterday and today (the dialog's "recent ascents" filter
# lists only those days). Sample names use the placeholders D1 (yesterday) and D0 (today) in
# either form:
#   D0-05.30.* -> 14.12.2026-05.30.*      C0-0530.* -> 20261214-0530.*
# Idempotent: ASCVAR.CNF and the outbox of an earlier run are kept; the ascents are laid anew.
set -euo pipefail
src="$1"; dst="$2"
mkdir -p "$dst"
dst=$(cd "$dst" && pwd)

for f in "$src"/*; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  [ "$name" = "ASCVAR.CNF" ] && [ -f "$dst/ASCVAR.CNF" ] && continue
  cp "$f" "$dst/$name"
done

today_dot=$(date -u +%-d.%-m.%Y); yest_dot=$(date -u -d yesterday +%-d.%-m.%Y)
today_c=$(date -u +%Y%m%d); yest_c=$(date -u -d yesterday +%Y%m%d)
redate() {  # file sample-date days-ago
  local date dd
  date=$(date -u -d "-$3 days" +%d.%m.%Y); dd=${date:0:2}
  LC_ALL=C sed -i -E -e "s/$2/$date/g" \
    -e "s/(TT(AA|BB|CC|DD) )([0-9]{2})/\1__\3/g" "$1"
  # __YY -> the new day, keeping the 50 added for knots.
  LC_ALL=C perl -pi -e 's/__(\d\d)/sprintf("%02d", ($1 >= 50 ? 50 : 0) + '"$((10#$dd))"')/ge' "$1"
}
rm -rf "$dst/ascents"
mkdir -p "$dst/ascents"
for f in "$src"/ascents/*; do
  [ -f "$f" ] || continue
  n=$(basename "$f")
  n=${n/#D0-/$today_dot-}; n=${n/#D1-/$yest_dot-}
  n=${n/#C0-/$today_c-}; n=${n/#C1-/$yest_c-}
  cp "$f" "$dst/ascents/$n"
  # The sample reports are dated 14.12.2026 (D0) and 13.12.2026 (D1): their header line and the
  # day of their TEMP parts' date-time group (YY, plus 50 for winds in knots) take the ascent's
  # own day, so that the report belongs to the ascent it lies beside.
  case "$(basename "$f")" in
    D0-*.KN4|D0-*.KN04|D0-*.LAYER|D0-*.LAYERS) redate "$dst/ascents/$n" 14.12.2026 0 ;;
    D1-*.KN4|D1-*.KN04|D1-*.LAYER|D1-*.LAYERS) redate "$dst/ascents/$n" 13.12.2026 1 ;;
  esac
done
mkdir -p "$dst/outbox" "$dst/send"

# The program takes Src and SendingBUFRPath as written, so the copy gets its own absolute
# folders. OSTREL.CNF is Windows-1251; a "\" or "&" in the path must not reach sed unescaped.
set_key() {  # key value
  local value
  value=$(printf '%s' "$2" | iconv -f UTF-8 -t CP1251 | sed -e 's/[\\&|]/\\&/g')
  LC_ALL=C sed -i -e "s|^$1=.*\$|$1=$value\r|" "$dst/OSTREL.CNF"
}
if [ -f "$dst/OSTREL.CNF" ]; then
  set_key Src "$dst/ascents"
  set_key SendingBUFRPath "$dst/send/"
fi
