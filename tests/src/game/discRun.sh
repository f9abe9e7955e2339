# Shared steps of the game folders' disc runs (sourced by their check.sh; POSIX sh).
#   disc_layout WORK DISC WORLD FILE...  a disc in WORK/disc: DISC's main.cs and FILEs of WORLD
#                                       (disc/world) under world/
#   disc_run PROGRAM DISCDIR LOG FRAMES SECONDS
#                                       PROGRAM headless on the virtual clock with the console
#                                       on standard error into LOG, FRAMES frames, killed after
#                                       SECONDS; a non-zero exit status is a failure
#   expect COUNT TEXT                   LOG holds COUNT lines containing the fixed TEXT
#   disc_done                           prints LOG and exits 1 after any failure
fail=0

disc_layout() {
  work=$1 source=$2 world=$3
  shift 3
  rm -rf "$work"
  mkdir -p "$work/disc/world"
  cp "$source/main.cs" "$work/disc/"
  for f in "$@"; do
    cp "$world/$f" "$work/disc/world/"
  done
}

disc_run() {
  log=$3
  env KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_CONSOLE=stderr KALVO_FRAMES="$4" \
      KALVO_DISC="$2" timeout -k 5 "$5" "$1" >"$log" 2>&1
  status=$?
  if [ "$status" != 0 ]; then
    echo "expected exit status 0, got $status"
    fail=1
  fi
}

expect() {  # count, fixed text
  got=$(grep -cF -- "$2" "$log")
  if [ "$got" != "$1" ]; then
    echo "expected $1 line(s) with \"$2\", got $got"
    fail=1
  fi
}

disc_done() {
  if [ $fail != 0 ]; then
    echo "---- output ----"
    cat "$log"
    exit 1
  fi
}
