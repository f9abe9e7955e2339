#!/usr/bin/env bash
# The pointer under the mouse in every picture height: the program on the demo disc in an SDL
# window on a virtual X server (Xvfb), once in each TV mode (eurgb60: 448 lines, ntsc-progressive:
# 480, pal: 528). xdotool clicks at the visible centres of Green and of the check box as the
# window shows them (the picture scaled into the window with its aspect, centred); the last frame
# (KALVO_SCREENSHOT, written at the power-off that SIGTERM presses) must show the green swatch
# and no logo. In the pal run Shift+= (the key that types "+" on a US layout) is PLUS: the 3D
# world opens, and the right button (B) brings the first screen back.
#
#   windowModes.sh PYTHON3 PROGRAM DISC WORKDIR   (PYTHON3 with Pillow)
#
# Exits 77 (CTest's skip) with a message when Xvfb or xdotool is missing.
set -u
python=$1 program=$2 disc=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
log=""
# shellcheck source=windowTest.sh
. "$here/windowTest.sh"

ok=1
for mode in eurgb60:448 ntsc-progressive:480 pal:528; do
  tv=${mode%:*} lines=${mode#*:}
  log="$work/$tv.log"
  start_window "$tv" "$work/nand-$tv" "$work/$tv.png"
  # The entry script's last load (the trophy's sequence) is logged when the first screen is
  # built; a loaded machine can take seconds to get there after the device is up.
  wait_for "^Loading sequence spin$" || exit 1
  sleep 2  # the demo screen is up
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The controls' visible centres in the picture's lines: the layout places them at virtual
  # lines 150 (Green) and 260 (the check box), scaled to the mode's lines, each 30 high; x 290.
  to_window() {
    awk -v x="$1" -v v="$2" -v l="$lines" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
      y = int(v * l / 480) + 15
      s = w / 640; if (h / l < s) s = h / l
      printf "%d %d", (w - 640 * s) / 2 + x * s, (h - l * s) / 2 + y * s }'
  }
  read -r wx wy <<<"$(to_window 290 150)"
  press_at "$wx" "$wy"  # Green
  read -r wx wy <<<"$(to_window 290 260)"
  press_at "$wx" "$wy"  # the check box: the logo goes
  if [ "$tv" = pal ]; then
    read -r wx wy <<<"$(to_window 600 460)"
    xdotool mousemove --window "$wid" "$wx" "$wy"  # off the controls
    # Held for longer than a frame of a loaded machine takes: the remote is read once a frame,
    # and a press that starts and ends between two reads is never seen, as on the console.
    xdotool keydown shift keydown equal
    sleep 1.5
    xdotool keyup equal keyup shift
    wait_for "^Connection established" 60 || exit 1  # the world loads first
    sleep 2
    press_at "$wx" "$wy" 3  # B: back to the first screen
    sleep 1
  fi
  kill -TERM "$kpid"
  wait "$kpid"
  status=$?
  kpid=""
  if [ "$status" != 0 ]; then
    echo "$tv: expected exit status 0, got $status"
    ok=0
  fi
  if ! "$python" "$here/checkWindowShot.py" "$work/$tv.png"; then
    echo "$tv ($lines lines): the clicks did not land"
    ok=0
  fi
  [ $ok = 1 ] || { echo "---- $tv output ----"; cat "$log"; exit 1; }
done
echo "window clicks land in 448, 480 and 528 lines; Shift+= is PLUS"
