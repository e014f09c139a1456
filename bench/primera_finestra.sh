#!/usr/bin/env bash
# Time from starting the program to its first window mapped on an X display (the elevation
# question off Windows, or the presentation when elevated), measured from outside the program.
# Usage: bench/primera_finestra.sh <lurvia_vardel> [runs]   (needs Xvfb and xdotool)
set -euo pipefail
programa="$1"
voltes="${2:-10}"
pantalla=":$((90 + RANDOM % 9))"
Xvfb "$pantalla" -screen 0 1600x900x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$dades"' EXIT
dades="$(mktemp -d)"
sleep 1
for _ in $(seq "$voltes"); do
    inici=$(date +%s%N)
    DISPLAY="$pantalla" LOCALAPPDATA="$dades" "$programa" >/dev/null 2>&1 &
    pid=$!
    # xdotool's own --sync waits half a second between looks: poll finer instead.
    until DISPLAY="$pantalla" xdotool search --onlyvisible --pid "$pid" --name "Lurvia Vardel" >/dev/null 2>&1; do
        sleep 0.005
    done
    fi=$(date +%s%N)
    echo "$(( (fi - inici) / 1000000 )) ms"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
