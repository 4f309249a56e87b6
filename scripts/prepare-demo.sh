#!/usr/bin/env bash
# Copies the demo station to a writable folder, renaming its sample ascents so that they are
# dated yesterday and today (the dialog's "recent ascents" filter lists only those days).
# Sample names use the placeholders D1 (yesterday) and D0 (today) in either form:
#   D0-05.30.* -> 14.12.2026-05.30.*      C0-0530.* -> 20261214-0530.*
set -euo pipefail
src="$1"; dst="$2"
mkdir -p "$dst"
# Keep ASCVAR.CNF and the outbox of an earlier run; refresh everything else.
for f in "$src"/*; do
  name=$(basename "$f")
  [ "$name" = "ASCVAR.CNF" ] && [ -f "$dst/ASCVAR.CNF" ] && continue
  if [ -d "$f" ]; then mkdir -p "$dst/$name"; else cp "$f" "$dst/$name"; fi
done
today_dot=$(date -u +%-d.%-m.%Y); yest_dot=$(date -u -d yesterday +%-d.%-m.%Y)
today_c=$(date -u +%Y%m%d); yest_c=$(date -u -d yesterday +%Y%m%d)
if [ -d "$src/ascents" ]; then
  for sub in "$src"/ascents/*/; do
    [ -d "$sub" ] || continue
    s=$(basename "$sub"); mkdir -p "$dst/ascents/$s"
    rm -f "$dst/ascents/$s"/* 2>/dev/null || true
    for f in "$sub"*; do
      [ -f "$f" ] || continue
      n=$(basename "$f")
      n=${n/#D0-/$today_dot-}; n=${n/#D1-/$yest_dot-}
      n=${n/#C0-/$today_c-}; n=${n/#C1-/$yest_c-}
      cp "$f" "$dst/ascents/$s/$n"
    done
  done
fi
mkdir -p "$dst/outbox" "$dst/send"
