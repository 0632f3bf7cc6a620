#!/usr/bin/env bash
# Starts the built Vesk under Wine from its stage folder (where its tips, help,
# sounds and sample page lie). Uses the user's display, or a private Xvfb when
# there is none; extra arguments go to vesk.exe.
#   --second   start a second copy beside the first: port 54700 and a settings
#              file of its own (build/second.ini, written once) whose messages,
#              log, popnotes and address book are C:\TMP\Vesk2.* rather than the
#              first copy's C:\TMP\Vesk.*
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stage="$here/build/win/stage"
[ -f "$stage/Vesk.exe" ] || { echo "Vesk is not built: run make win" >&2; exit 1; }

export WINEDEBUG=${WINEDEBUG:--all}
# Vesk needs neither .NET nor the HTML engine: a new prefix does not offer to install them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=d}
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo "No display: Vesk runs on the virtual display $DISPLAY (screenshot: xwd -display $DISPLAY -root | convert xwd:- vesk.png)"
fi
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

second_args=()
if [ "${1:-}" = "--second" ]; then
  shift
  ini="$here/build/second.ini"
  if [ ! -f "$ini" ]; then
    printf '[Options]\r\nMesgFil=C:\\TMP\\Vesk2.vem\r\nLogsFil=C:\\TMP\\Vesk2.log\r\nNoteFil=C:\\TMP\\Vesk2.vep\r\nAddrFil=C:\\TMP\\Vesk2.vea\r\n' >"$ini"
    echo "Wrote $ini: the second copy keeps its own messages, log, popnotes and address book"
  fi
  second_args=(/p54700 /i "$(winepath -w "$ini" 2>/dev/null)")
fi

cd "$stage"
wine Vesk.exe "${second_args[@]}" "$@"
