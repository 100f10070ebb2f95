#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the kit's accessibility fixture on an X server and a session bus of
# its own, with Qt's accessibility on as a screen reader turns it on, and
# reads it from the AT-SPI bus with pyatspi. Exits 77 (skipped) with the
# reason when a piece it needs is missing.
set -euo pipefail

scene=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)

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

# Runs inside the private session bus. Whatever it starts goes with it.
run() {
  display_file=$(mktemp)
  started=()
  trap 'kill "${started[@]}" 2>/dev/null || true; rm -f "$display_file"' EXIT
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  started+=($!)
  for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$display_file")"
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset QT_QUICK_BACKEND
  "$scene" "$fixture" &
  started+=($!)
  "$python" "$here/accessibility_bus_check.py" "$(basename "$scene")"
}

# Exported so that the session bus's shell runs it. The bus starts the AT-SPI
# bus and registry on demand; they outlive the session bus, so the whole
# session is ended by its id once the check is done.
export -f run
export scene fixture here python
log=$(mktemp)
setsid timeout 120 dbus-run-session -- bash -c run >"$log" 2>&1 &
session=$!
status=0
wait "$session" || status=$?
kill -TERM -- "-$session" 2>/dev/null || true
grep -v 'Failed to set fd limit' "$log" || true
rm -f "$log"
exit "$status"
