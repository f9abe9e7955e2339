# Shared set-up of the live-window tests (windowClicks.sh, windowModes.sh), sourced by them after
# they set $work: skips (exit 77, CTest's skip) without Xvfb or xdotool, makes a fresh $work,
# starts a virtual X server on a free display and exports DISPLAY, and ends the program ($kpid)
# and the server at exit. Gives start_window TV NAND SHOT (the program in a window, its output in
# $log, its window in $wid), wait_for PATTERN [SECONDS] (at most SECONDS, default 30, for a line of $log) and
# press_at X Y [BUTTON] (a click held for some frames at window pixel X, Y).
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (Debian packages xvfb and xdotool)"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"
xpid="" kpid=""
cleanup() {
  [ -n "$kpid" ] && kill "$kpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# A free display: the server writes the number it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=:$(head -n1 "$work/display")

# Starts $program on $disc in a window in TV mode $1 with flash folder $2, its last frame written
# to $3 at power-off, and waits (at most 60 s) for its window, which it focuses.
# SDL's audio start-up asks the session bus; without one, the bus library forks a launcher from a
# threaded process, and under the sanitizer's allocator that child can hang for good. A bus
# address that cannot connect stops the launch.
start_window() {
  env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kalvo-no-bus KALVO_VIDEO=window \
    KALVO_TV="$1" KALVO_CONSOLE=stderr KALVO_DISC="$disc" KALVO_NAND="$2" KALVO_SCREENSHOT="$3" \
    SDL_AUDIODRIVER=dummy "$program" >"$log" 2>&1 &
  kpid=$!
  wid=$(timeout 60 xdotool search --sync --name "Kalvo Party" | head -n1)
  if [ -z "$wid" ]; then
    echo "$1: no window"
    cat "$log"
    exit 1
  fi
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# Waits (at most $2 seconds, default 30) until the program's output ($log) has a line matching $1.
wait_for() {
  local seconds=${2:-30}
  for _ in $(seq $((seconds * 10))); do
    grep -Eq -- "$1" "$log" && return 0
    sleep 0.1
  done
  echo "no line matching \"$1\" within $seconds s"
  echo "---- program output ----"
  cat "$log"
  return 1
}

# A click held for some frames at window pixel ($1, $2) with button $3 (default 1), and a pause
# for the screen to answer. The pointer rests at its place first: a press read in the same frame
# as the move lands where the pointer was before. The waits allow for a loaded machine, where a
# frame can take most of a second.
press_at() {
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 1
  xdotool mousedown "${3:-1}"
  sleep 1
  xdotool mouseup "${3:-1}"
  sleep 1
}
