#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program where Qt's accessibility is switched on as it is for a
# screen reader user: its own X server, its own D-Bus session, the AT-SPI bus
# of that session, and Qt told to start its AT-SPI bridge. Offscreen Qt has
# no accessibility bridge, and without one Qt passes no accessibility events
# on, not even to an installed update handler.
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher="$candidate" && break
done
if [ -z "$launcher" ]; then
    echo "at-spi-bus-launcher not found (Debian package at-spi2-core)" >&2
    exit 1
fi
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# An X server of its own: -displayfd lets Xvfb pick a free display and say
# which once it accepts connections, where xvfb-run -a can lose a race for
# a number with tests starting beside it.
reported="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$reported" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$reported"' EXIT
waited=0
while ! grep -q . "$reported" 2>/dev/null; do
    if ! kill -0 "$xvfb" 2>/dev/null || [ "$waited" -ge 300 ]; then
        echo "Xvfb reported no display" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
DISPLAY=":$(head -n 1 "$reported")"
export DISPLAY

dbus-run-session -- sh -c '
    "$0" --launch-immediately &
    bus=$!
    "$@"
    status=$?
    kill "$bus" 2>/dev/null
    exit $status' "$launcher" "$@"
