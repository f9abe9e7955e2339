#!/usr/bin/env bash
# The live window driven like a user would: the program on the demo disc in an SDL window on a
# virtual X server (Xvfb), with xdotool clicking Green, then the check box, then pressing H twice
# (the home-button menu opens, then closes). The last frame (KALVO_SCREENSHOT, written at the
# power-off that SIGTERM presses) must show the green swatch and no logo; standard error must
# show the menu's speaker stop and its closing.
#
#   windowClicks.sh PYTHON3 PROGRAM DISC WORKDIR   (PYTHON3 with Pillow)
#
# Exits 77 (CTest's skip) with a message when Xvfb or xdotool is missing.
set -u
python=$1 program=$2 disc=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
log="$work/run.log"
# shellcheck source=windowTest.sh
. "$here/windowTest.sh"

# The default TV mode: a 640 x 448 picture, shown with its aspect in the 640 x 480 window.
start_window eurgb60 "$work/nand" "$work/shot.png"
# The entry script's last load (the trophy's sequence) is logged when the first screen is
# built; a loaded machine can take seconds to get there after the device is up.
wait_for "^Loading sequence spin$" || exit 1
sleep 2  # the demo screen is up

# (X, Y) of the 640 x 448 picture to window pixels: the picture is scaled into the window with
# its aspect, centred.
eval "$(xdotool getwindowgeometry --shell "$wid")"
to_window() {
  awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    s = w / 640; if (h / 448 < s) s = h / 448
    printf "%d %d", (w - 640 * s) / 2 + x * s, (h - 448 * s) / 2 + y * s }'
}
# A click at (X, Y) of the picture.
click() {
  read -r wx wy <<<"$(to_window "$1" "$2")"
  press_at "$wx" "$wy"
}
key() {
  xdotool keydown "$1"
  sleep "${2:-0.4}"
  xdotool keyup "$1"
}
# The visible centres in the picture's lines: the layout's virtual lines 150 and 260 scaled to
# 448 (140 and 242), each control 30 lines high.
click 290 155  # Green
click 290 257  # the check box: the logo goes
read -r wx wy <<<"$(to_window 300 373)"
xdotool mousemove --window "$wid" "$wx" "$wy"  # the cursor off the checked points
key h
# The menu opens: the volume's fade, the speakers' stop, then its own loop.
wait_for "^wpadSpeakerOffCallback\(0\) : 0$" || exit 1
sleep 1.5
# The menu draws slowly in a sanitizer build on a loaded machine, and a press and its release
# inside one read of the remotes are not seen: hold the key for a second, and press again when
# the menu has not closed 5 s later (at most six presses).
for _ in 1 2 3 4 5 6; do
  key h 1
  for _ in $(seq 50); do
    grep -Eq -- "^Volume is [0-9]+$" "$work/run.log" && break 2
    sleep 0.1
  done
done
wait_for "^Volume is [0-9]+$" || exit 1  # it closed
sleep 1
kill -TERM "$kpid"
wait "$kpid"
status=$?
kpid=""
ok=1
if [ "$status" != 0 ]; then
  echo "expected exit status 0, got $status"
  ok=0
fi
for line in "^wpadSpeakerOffCallback\\(0\\) : 0$" "^Volume is [0-9]+$"; do
  if ! grep -Eq -- "$line" "$work/run.log"; then
    echo "expected a line matching \"$line\", got none"
    ok=0
  fi
done
if grep -q "Force stop" "$work/run.log"; then
  echo "the menu's speaker stop was forced"
  ok=0
fi
if ! "$python" "$here/checkWindowShot.py" "$work/shot.png"; then
  ok=0
fi
if [ $ok = 0 ]; then
  echo "---- program output ----"
  cat "$work/run.log"
  exit 1
fi
echo "window clicks: green picked, logo hidden, home menu opened and closed"
