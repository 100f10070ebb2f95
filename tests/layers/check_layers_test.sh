#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layer check against small trees of its own: one include per case, the
# status it must end with and a piece of what it must say.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0

# expect <status> <text> <file> <line of the file>
expect() {
    local status=$1 text=$2 file=$3 line=$4
    rm -rf "$tree/src"
    mkdir -p "$tree/src/core/records" "$tree/src/$(dirname "$file")"
    printf '#pragma once\n' >"$tree/src/core/records/records.h"
    printf '// SPDX-License-Identifier: MIT\n%s\n' "$line" >"$tree/src/$file"
    local out
    out=$("$check" "$tree/src" 2>&1)
    local got=$?
    if [[ $got -ne $status || $out != *"$text"* ]]; then
        echo "FAIL: $file with '$line': status $got (want $status), said:"
        echo "$out"
        echo "want it to say: $text"
        failed=1
    fi
}

# Down the layers, to the own folder and to a file beside it: all allowed.
expect 0 "the layers hold" core/store/store.h '#include "core/records/records.h"'
expect 0 "the layers hold" shell/app/popover.cpp '#include "core/records/records.h"'
expect 0 "the layers hold" core/store/store.cpp '#include "core/store/store.h"'
expect 0 "the layers hold" network_daemon/bpf/flows.bpf.c '#include "flow_records.h"'
# Up the layers.
expect 1 "core/records/enums.h:2: core/records includes core/store, a higher layer" \
    core/records/enums.h '#include "core/store/store.h"'
expect 1 "platform/clock.h:2: platform includes core/monitor, a higher layer" \
    platform/clock.h '  #  include "core/monitor/sensor_monitor.h"'
expect 1 "kit/kit.cpp:2: kit includes timeline/panels, a higher layer" \
    kit/kit.cpp '#include "timeline/panels/panel_actions.h"'
# Beside, not below: the core names no backend, the daemon no app, a window no other window.
expect 1 "core/monitor includes platform/desktop, beside it and not below" \
    core/monitor/sensor_monitor.cpp '#include "platform/desktop/dbus_call.h"'
expect 1 "network_daemon includes core/store, beside it and not below" \
    network_daemon/counter.cpp '#include "core/store/store.h"'
expect 1 "shell/menu includes shell/settings, beside it and not below" \
    shell/menu/hush.cpp '#include "shell/settings/settings_model.h"'
# A folder without a layer, and an include of one.
expect 1 "its folder has no layer" gadgets/gadget.cpp '#include "core/records/records.h"'
expect 1 "lies in no layer" core/text/text.cpp '#include "gadgets/gadget.h"'

exit $failed
