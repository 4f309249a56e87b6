#!/usr/bin/env bash
# WIS2 publication from varsel-batch.exe under Wine to the Linux Mosquitto on loopback, over TLS
# with a test certificate authority: send-bufr-ab delivers the bulletin (outbox) and publishes
# it; a subscriber on the broker (over TLS too) receives the notification, which is checked
# against the schema, and the file behind its href is downloaded from the publication folder's
# web server and checked against length and integrity. Then the broker's certificate is refused
# when no certificate of the CA file vouches for it (another CA), when it names another host,
# and when [WIS2] CAFile is empty and the Windows certificate store does not know the CA; each
# refusal is a failed "wis2" row of the journal, and nothing reaches the subscriber.
#
#   wis2_test.sh WINDOWS-BUILD-DIR   (the folder holding varsel-batch.exe)
#
# Exit 0: passed, 1: failed, 77: skipped (a tool is missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/wine_env.sh"
wine_require wine wineboot wineserver xvfb-run openssl /usr/sbin/mosquitto mosquitto_sub iconv
/usr/bin/python3 -c 'import jsonschema' 2>/dev/null || wine_require python3-jsonschema
win_bin=$(realpath "$1")
[ -f "$win_bin/varsel-batch.exe" ] || { echo "FAIL: no varsel-batch.exe in $1"; exit 1; }
wine_under_xvfb "$@"

wine_workspace varsel-wis2-wine
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pids=()
stop_servers() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wine_workspace_cleanup; }
trap stop_servers EXIT
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: nothing listens on 127.0.0.1:$1"; exit 1
}

# The test CA and the broker's certificates: one it signs for 127.0.0.1, one it signs for another
# host, and one for 127.0.0.1 signed by a CA the station does not know.
pki=$tmp/pki
mkdir -p "$pki"
ca() { openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" -keyout "$pki/$1.key" -out "$pki/$1.pem" 2>/dev/null; }
leaf() {  # name CA subjectAltName
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$pki/$1.key" -out "$pki/$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\n' "$3" >"$pki/$1.ext"
  openssl x509 -req -in "$pki/$1.csr" -CA "$pki/$2.pem" -CAkey "$pki/$2.key" -CAcreateserial -days 2 \
    -extfile "$pki/$1.ext" -out "$pki/$1.pem" 2>/dev/null
}
ca varsel-test-ca
ca other-ca
leaf broker varsel-test-ca IP:127.0.0.1
leaf elsewhere varsel-test-ca DNS:wis2.elsewhere.example
leaf stranger other-ca IP:127.0.0.1

good=$(free_port); elsewhere=$(free_port); stranger=$(free_port)
{
  echo "per_listener_settings false"; echo "persistence false"; echo "allow_anonymous true"
  [ "$(id -u)" = 0 ] && echo "user root"
  for l in "$good broker" "$elsewhere elsewhere" "$stranger stranger"; do
    set -- $l
    printf 'listener %s 127.0.0.1\ncertfile %s\nkeyfile %s\n' "$1" "$pki/$2.pem" "$pki/$2.key"
  done
} >"$tmp/mosquitto.conf"
/usr/sbin/mosquitto -c "$tmp/mosquitto.conf" >"$tmp/mosquitto.log" 2>&1 & pids+=($!)
mkdir -p "$tmp/publish"
http=$(free_port)
/usr/bin/python3 -m http.server "$http" --bind 127.0.0.1 --directory "$tmp/publish" >"$tmp/http.log" 2>&1 & pids+=($!)
for p in "$good" "$elsewhere" "$stranger" "$http"; do wait_port "$p"; done

# The station: the demo copy, mail into its outbox, [WIS2] towards the broker.
station=$tmp/station
bash "$repo/scripts/prepare-demo.sh" "$repo/demo" "$station" >/dev/null
set_key() {  # file key value (UTF-8 value, written as Windows-1251)
  local value
  value=$(printf '%s' "$3" | iconv -f UTF-8 -t CP1251 | sed -e 's/[\\&|]/\\&/g')
  LC_ALL=C sed -i -e "s|^$2=.*\$|$2=$value\r|" "$1"
}
set_key "$station/OSTREL.CNF" Src "$(winpath "$station/ascents")"
set_key "$station/OSTREL.CNF" SendingBUFRPath "$(winpath "$station/send")\\"
set_key "$station/OSTREL.CNF" OutboxPath "$(winpath "$station/outbox")"
wis2() {  # port CAFile ("-": none)
  [ "$2" = - ] && set -- "$1" ""
  LC_ALL=C sed -i -e '/^\[WIS2\]\r$/,$d' "$station/OSTREL.CNF"
  printf '[WIS2]\r\nBroker=mqtts://127.0.0.1:%s\r\nCAFile=%s\r\nCentreId=ru-varsel-test\r\nMetadataId=urn:wmo:md:ru-varsel-test:upper-air-temp\r\nContactOrganization=Test UGMS\r\nPublishPath=%s\r\nBaseURL=http://127.0.0.1:%s/\r\nTimeout=20\r\n' \
    "$1" "$2" "$(winpath "$tmp/publish")" "$http" >>"$station/OSTREL.CNF"
}
cp "$win_bin/varsel-batch.exe" "$tmp/"
wine_prefix "$tmp"
run_win() { wine "$tmp/varsel-batch.exe" --home "$(winpath "$station")" "$@"; }
ascent=$(cd "$station/ascents" && ls *.info | sort | tail -1)
topic='origin/a/wis2/ru-varsel-test/data/#'  # the data; the dataset's record has a topic of its own
subscribe() {  # file: the first message on the topic, over TLS with the test CA
  mosquitto_sub -h 127.0.0.1 -p "$good" --cafile "$pki/varsel-test-ca.pem" -t "$topic" -q 1 -C 1 -W 60 \
    >"$1" 2>"$1.err" &
  sub=$!
  sleep 1.5  # subscribed
}

# --- published over TLS, checked as a subscriber would --------------------------------------
before=$failures
wis2 "$good" "$(winpath "$pki/varsel-test-ca.pem")"
subscribe "$tmp/wnm.json"
run_win send-bufr-ab "$(winpath "$station/ascents/$ascent")" >"$tmp/send.out" 2>"$tmp/send.err" \
  || fail "send-bufr-ab with publication: $(cat "$tmp/send.err")"
wait "$sub" || fail "the subscriber received no notification: $(cat "$tmp/wnm.json.err")"
if [ -s "$tmp/wnm.json" ]; then
  /usr/bin/python3 "$repo/tests/wis2/check_wnm.py" "$repo/tests/wis2/data/wnm-bulletin.schema.json" \
    "$tmp/wnm.json" "$tmp/downloaded.bin" >"$tmp/check.txt" || fail "the notification: $(cat "$tmp/check.txt")"
  bulletin=$(tr -d '\r\n' <"$tmp/send.out")
  cmp -s "$tmp/downloaded.bin" "$station/ascents/${bulletin##*\\}" 2>/dev/null \
    || cmp -s "$tmp/downloaded.bin" "$(ls "$station"/ascents/*.bin | head -1)" || fail "the downloaded file is not the bulletin"
fi
[ "$failures" -eq "$before" ] && echo "ok   BUFR-AB published over TLS: the notification valid, its href the bulletin"

# --- the broker's certificate refused (CAFile "-": the key empty, the Windows store decides) --
file=$(ls "$station"/ascents/*.bin | head -1)
while read -r name port cafile reason; do
  before=$failures
  wis2 "$port" "$cafile"
  subscribe "$tmp/none.json"
  rc=0
  run_win publish-wis2 "$(winpath "$file")" "$(winpath "$station/ascents/$ascent")" >/dev/null 2>"$tmp/refused.err" || rc=$?
  [ "$rc" = 1 ] || fail "$name: publish-wis2 exit $rc, expected 1"
  grep -q "TLS" "$tmp/refused.err" && grep -q "${reason//_/ }" "$tmp/refused.err" || fail "$name: $(cat "$tmp/refused.err")"
  kill "$sub" 2>/dev/null || true; wait "$sub" 2>/dev/null || true
  [ ! -s "$tmp/none.json" ] || fail "$name: a notification reached the subscriber"
  [ "$failures" -eq "$before" ] && echo "ok   refused: $name: $(cat "$tmp/refused.err")"
done <<TABLE
another-CA $stranger $(winpath "$pki/varsel-test-ca.pem") не_прошёл_проверку
other-host $elsewhere $(winpath "$pki/varsel-test-ca.pem") не_прошёл_проверку
Windows-store $good - не_прошёл_проверку
TABLE

# --- the journal: the publication and the three refusals ------------------------------------
before=$failures
run_win journal --format csv >"$tmp/journal.csv" 2>"$tmp/journal.err" || fail "journal: $(cat "$tmp/journal.err")"
results=$(/usr/bin/python3 -c '
import csv, sys
rows = [r for r in csv.DictReader(open(sys.argv[1], encoding="utf-8", newline=""))
        if r["route"] == "wis2" and r["product"] != "WCMP2"]  # the dataset record has rows of its own
print(" ".join(r["result"] for r in reversed(rows)))' "$tmp/journal.csv")
[ "$results" = "sent failed failed failed" ] || fail "journal rows of wis2, oldest first: $results"
[ "$failures" -eq "$before" ] && echo "ok   journal: the publication sent, the three refusals failed"

echo "wis2_test: $(( $(date +%s) - started )) s in all (prefix ${WINE_PREFIX_SECONDS} s)"
[ "$failures" -eq 0 ]
