#!/usr/bin/env bash
# What an unattended station's watcher (varsel-batch watch) costs and how soon it sends:
#   1. an idle watcher's CPU over IDLE seconds (utime+stime of /proc/PID/stat, and the on-CPU
#      time of /proc/PID/task/*/schedstat) and its wake-ups (context switches of its threads),
#      on a station whose ascents are all sent already; a rescan every RescanSeconds (30) is
#      all it should do;
#   2. its resident memory (VmRSS, VmHWM) idle, and of a second watcher after it has sent;
#   3. the latency: the 4,500-level one-second ascent of demo-profile/ (D0-11.30) copied into
#      an empty Src, from the moment its files stopped changing plus [AUTO] SettleSeconds to
#      the moment the journal (journal.sqlite, deliveries) holds every product of [AUTO]
#      Products settled (sent, skipped or failed); RUNS runs with one watcher, median and spread.
# The latency runs go on in their own station while the idle watcher idles, so the whole takes
# about IDLE seconds. Mail goes to the station's outbox/ ([MAIL] Client=outbox): no server.
# The machine may be shared and noisy: the figures are to be compared with one another, and
# nothing here passes or fails on a time.
#
# Usage: bench/watch_measure.sh [--idle SECONDS] [--runs N] [--settle S[,S...]] [--keep]
#                               [--no-layers] PATH/TO/varsel-batch
#   --idle      how long the idle watcher is watched (default 600)
#   --runs      latency runs for each SettleSeconds (default 5)
#   --settle    the SettleSeconds values to measure, each with its own station and watcher
#               (default 0,1: 0 is the least [AUTO] accepts and sends at the first scan after
#               the files' events; 1 is the least that waits for the files to settle)
#   --no-layers the ascent as the demo has it: no layers report, so СЛОЙ is recorded skipped
#               (by default a layers report for it is made from D0-05.30's, and all seven
#               products are sent)
#   --keep      keep the temporary stations and print where they are
# Nothing is built: give a built varsel-batch, e.g.
#   cmake -S . -B build-measure -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARSEL_GUI=OFF \
#     -DVARSEL_TESTS=OFF -DVARSEL_BENCH=OFF && ninja -C build-measure varsel-batch
#   bench/watch_measure.sh build-measure/src/varsel-batch            (about 10 minutes)
#   bench/watch_measure.sh --idle 60 build-measure/src/varsel-batch  (a quick look)
set -euo pipefail

idle=600 runs=5 settle=0,1 keep=0 layers=1
while [ $# -gt 1 ]; do
  case "$1" in
    --idle) idle="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-layers) layers=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  sed -n '/^# Usage/,/^#   --keep/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
helper="python3 $root/bench/watch_measure.py"
products="TTAA,TTBB,TTCC,TTDD,СЛОЙ,BUFR-ABCD,BUFR-ВР"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/varsel-watch-measure.XXXXXX")
idle_pid=""
cleanup() {
  if [ -n "$idle_pid" ] && kill -0 "$idle_pid" 2>/dev/null; then
    kill -TERM "$idle_pid"; wait "$idle_pid" 2>/dev/null || true
  fi
  if [ "$keep" = 1 ]; then echo "stations kept in $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

# A copy of demo-profile/ with [AUTO] set; its ascents as prepare-demo.sh dates them.
station() {  # folder settle-seconds
  "$root/scripts/prepare-demo.sh" "$root/demo-profile" "$1" >/dev/null
  $helper auto "$1/OSTREL.CNF" "Products=$products" "SettleSeconds=$2" MaxAgeHours=48 \
    RescanSeconds=30
}
today=$(date -u +%-d.%-m.%Y)
ascent="$today-11.30"

echo "varsel-batch: $batch"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"\
" load average $(cut -d' ' -f1-3 /proc/loadavg)"

# 1, 2: the idle watcher. Its station's three ascents are sent first by `watch --once`.
station "$tmp/idle" 0
"$batch" --home "$tmp/idle" watch --once 2>"$tmp/idle-once.log" || {
  cat "$tmp/idle-once.log" >&2; exit 1; }
sent=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(
  \"SELECT count(*) FROM deliveries WHERE result IN ('sent','skipped')\").fetchone()[0])" \
  "$tmp/idle/journal.sqlite")
"$batch" --home "$tmp/idle" watch 2>"$tmp/idle-watch.log" &
idle_pid=$!
$helper wait-watcher "$tmp/idle" "$idle_pid" || { cat "$tmp/idle-watch.log" >&2; exit 1; }
sleep 1  # past the first scan
eval "$($helper proc "$idle_pid" | sed 's/^/a_/')"
idle_start=$(date +%s.%N)

# 3: latency, meanwhile, in stations of their own.
echo
echo "Latency ($products; $runs runs each):"
IFS=, read -ra settles <<<"$settle"
for s in "${settles[@]}"; do
  home="$tmp/latency-$s"
  station "$home" "$s"
  mkdir -p "$home/fixture"
  for f in "$home/ascents/$ascent".*; do mv "$f" "$home/fixture/"; done
  if [ "$layers" = 1 ]; then
    $helper layers "$home/ascents" "$today-05.30" "$ascent"
    mv "$home/ascents/$ascent.LAYERS" "$home/fixture/"
  fi
  rm -f "$home/ascents"/*
  $helper latency "$batch" "$home" "$home/fixture" "$s" "$runs" "$products"
done

left=$(python3 -c "import sys; print(max(0.0, float(sys.argv[1]) - (float(sys.argv[2]) - float(sys.argv[3]))))" \
  "$idle" "$(date +%s.%N)" "$idle_start")
sleep "$left"
eval "$($helper proc "$idle_pid" | sed 's/^/b_/')"
idle_end=$(date +%s.%N)
kill -TERM "$idle_pid"
wait "$idle_pid" && status=0 || status=$?
idle_pid=""

echo
python3 - "$idle_start" "$idle_end" "$(getconf CLK_TCK)" "$sent" "$status" \
  "$a_ticks" "$b_ticks" "$a_ns" "$b_ns" "$a_vol" "$b_vol" "$a_nonvol" "$b_nonvol" \
  "$a_rss" "$a_hwm" "$b_rss" "$b_hwm" "$b_threads" <<'EOF'
import sys
v = sys.argv[1:]
t0, t1, hz = float(v[0]), float(v[1]), int(v[2])
sent, status = v[3], v[4]
a_t, b_t, a_ns, b_ns, a_v, b_v, a_n, b_n, a_rss, a_hwm, b_rss, b_hwm, threads = map(int, v[5:])
wall = t1 - t0
cpu = (b_t - a_t) / hz
oncpu = (b_ns - a_ns) / 1e9
vol, nonvol = b_v - a_v, b_n - a_n
scans = wall / 30.0
print("Idle watcher (its station's three ascents sent before: %d rows sent or skipped; %d thread(s)):"
      % (int(sent), threads))
print("  over %.1f s: utime+stime %.2f s (%.4f %% of one core), on-CPU %.4f s (%.5f %%)"
      % (wall, cpu, 100 * cpu / wall, oncpu, 100 * oncpu / wall))
print("  context switches: %d voluntary, %d involuntary; %.1f per minute; %.1f per rescan "
      "(%.0f rescans due at RescanSeconds=30)" % (vol, nonvol, 60 * (vol + nonvol) / wall,
                                                (vol + nonvol) / scans, scans))
print("  memory: VmRSS %.1f MB, VmHWM %.1f MB at the start of the period; VmRSS %.1f MB, "
      "VmHWM %.1f MB at its end" % (a_rss / 1024, a_hwm / 1024, b_rss / 1024, b_hwm / 1024))
print("  exit status after SIGTERM: %s" % status)
EOF
