#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, and generates the
# Russian locale the tests run under; idempotent.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libgl1-mesa-dev
  libcurl4-openssl-dev libsqlite3-dev libssl-dev
  libmosquitto-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libeccodes-tools libeccodes-dev python3-aiosmtpd
  mosquitto mosquitto-clients python3-jsonschema openssl
  python3-paho-mqtt python3-prometheus-client  # the stand-in Global Cache; the OpenMetrics parser
  vsftpd openssh-server  # the GTS hub tests: FTP, FTPS and SFTP servers on loopback
  locales
  xvfb xdotool xauth
  g++-mingw-w64-x86-64-posix
  dpkg-dev file lintian desktop-file-utils man-db
  wine wine64 nsis
  tcl  # tclsh: SQLite's one-file source for the Windows build (windows/thirdparty.sh)
  systemd  # systemd-analyze: the check of varsel-watch.service
  clang libclang-rt-14-dev
)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Устанавливаю пакеты: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The GTS hub tests start vsftpd and sshd of their own on loopback. The system services these
# packages start when installed (vsftpd on port 21 taking the accounts' passwords, sshd on port
# 22) are not wanted on a build machine: stopped and disabled when this run installed them.
for pair in vsftpd:vsftpd openssh-server:ssh; do
  pkg=${pair%%:*}; svc=${pair##*:}
  if [[ " ${missing[*]} " == *" $pkg "* ]] && [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true
  fi
done

# The stations' desktops run ru_RU.UTF-8 (decimal comma); tests that touch numbers run under it.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "Создаю локаль ru_RU.UTF-8"
  $SUDO sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU\.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
