#!/usr/bin/env bash
# Installs what building and testing Vesk needs, when it is missing.
# Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
  cmake make g++ python3 googletest libgtest-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 wine32:i386
  xvfb x11-apps imagemagick tmux telnet file
  curl wget wrk chromium socat
  openssl libssl-dev
)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
elif [ "${need_update:-0}" = 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi

# The servers the suites and benchmarks run as private instances (mail servers,
# and nginx beside the web server): own config folder, queue and high loopback
# ports. The install must never leave a system service running: a temporary
# policy-rc.d forbids starting services, and postfix is told to configure nothing.
mail_packages=(postfix dovecot-core dovecot-pop3d nginx)
mail_missing=()
for p in "${mail_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    mail_missing+=("$p")
  fi
done
if [ ${#mail_missing[@]} -gt 0 ]; then
  echo "Installing: ${mail_missing[*]}"
  policy=/usr/sbin/policy-rc.d
  policy_was_there=0
  if [ -e "$policy" ]; then policy_was_there=1; fi
  if [ "$policy_was_there" = 0 ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
  fi
  echo "postfix postfix/main_mailer_type select No configuration" | "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${mail_missing[@]}" >/dev/null || install_failed=1
  if [ "$policy_was_there" = 0 ]; then "${sudo_cmd[@]}" rm -f "$policy"; fi
  if [ "${install_failed:-0}" = 1 ]; then exit 1; fi
fi
