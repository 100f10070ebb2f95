#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts a program on an X server and a session bus of its own, with Qt's
# accessibility on as a screen reader turns it on, in a scratch home, and
# reads it from the AT-SPI bus with a pyatspi check script.
#   accessibility_bus_run.sh CHECK.py APP-NAME PROGRAM [ARGUMENTS...]
# APP-NAME is the name the program gives the bus. Exits 77 (skipped) with the
# reason when a piece it needs is missing.
set -euo pipefail

check=$1
app_name=$2
shift 2
program=("$@")

python=/usr/bin/python3
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  echo "skipped: pyatspi is not installed (Debian: python3-pyatspi)"
  exit 77
fi
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1 && [[ ! -x $tool ]]; then
    echo "skipped: $tool is missing (Debian: xvfb, dbus-daemon, at-spi2-core)"
    exit 77
  fi
done

scratch=$(mktemp -d)
log="$scratch/log"
trap 'rm -rf "$scratch"' EXIT

# Runs inside the private session bus. Whatever it starts goes with it.
run() {
  started=()
  trap 'kill "${started[@]}" 2>/dev/null || true' EXIT
  # A display of its own, far from the low numbers that -displayfd alone
  # picks: a server of another run leaving :0 removes the sockets of one
  # that has just taken :0 over. A number in use makes Xvfb exit; another
  # is tried.
  for _ in $(seq 10); do
    Xvfb ":$((RANDOM % 20000 + 1000))" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$scratch/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
      [[ -s $scratch/display ]] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    [[ -s $scratch/display ]] && break
  done
  started+=($xvfb)
  export DISPLAY=":$(head -n1 "$scratch/display")"
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset QT_QUICK_BACKEND
  "${program[@]}" >"$scratch/program.log" 2>&1 &
  started+=($!)
  "$python" "$check" "$app_name"
}

# The scratch home is set before the session bus starts, because the bus hands
# its own environment to what it starts on demand. The AT-SPI bus launcher
# puts its socket in XDG_RUNTIME_DIR, or else in ~/.cache/at-spi/bus: with the
# caller's home, every run on the machine shares that one path, a second
# launcher takes the socket over, and the registry or the program then joins
# another run's bus and waits there for replies that never come.
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset AT_SPI_BUS_ADDRESS DISPLAY

# Exported so that the session bus's shell runs it. The bus starts the AT-SPI
# bus and registry on demand; they outlive the session bus, so the whole
# session is ended by its id once the check is done.
export -f run
export check app_name python scratch
export program_list="${program[*]}"
setsid timeout 150 dbus-run-session -- bash -c 'program=($program_list); run' >"$log" 2>&1 &
session=$!
status=0
wait "$session" || status=$?
kill -TERM -- "-$session" 2>/dev/null || true
grep -v 'Failed to set fd limit' "$log" || true
if [[ $status -ne 0 && -s $scratch/program.log ]]; then
  echo "--- the program said:"
  tail -n 40 "$scratch/program.log"
fi
exit "$status"
