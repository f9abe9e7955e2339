#!/bin/sh
# Message boxes answered by recorded pointer presses, end to end: `kalvo` headless over
# boxPressDisc with the demo disc's dialogs, on a flash folder whose second profile is one byte
# short. The run must show the three boxes in order, go on after them (status 0) and leave the
# save files re-created at full size (the "Delete file" box's Yes).
# Usage: boxPress.sh KALVO BOXDISC DEMODISC WORKDIR
set -eu
kalvo=$1 disc=$2 demo=$3 work=$4
rm -rf "$work" && mkdir -p "$work/home" "$work/data"
cp -r "$disc" "$work/disc" && cp -r "$demo/ui" "$demo/fonts" "$demo/demo" "$work/disc/" &&
  mkdir -p "$work/disc/kalvo.game" && cp -r "$demo/kalvo.game/fonts" "$work/disc/kalvo.game/"
homedir=$work/nand/title/00010000/4b414c56/data
mkdir -p "$homedir"
for f in prof01.dat prof03.dat; do head -c 32768 /dev/zero >"$homedir/$f"; done
head -c 32767 /dev/zero >"$homedir/prof02.dat"
head -c 61600 /dev/zero >"$homedir/banner.bin"
fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }
status=0
env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/data" KALVO_NAND="$work/nand" \
  KALVO_DISC="$work/disc" KALVO_INPUT="$work/disc/input.txt" KALVO_VIDEO=headless \
  KALVO_CLOCK=virtual KALVO_FRAMES=120 timeout -k 5 60 "$kalvo" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "kalvo ended with status $status"
got=$(grep -E '^(box |after the boxes)' "$work/out" || true)
want="box MessageBoxOKDlg: The Gadro file cannot be used because the data is corrupted.
box MessageBoxYesNoDlg: Continue without saving/loading
box MessageBoxYesNoDlg: Delete file
after the boxes: open 0 0"
[ "$got" = "$want" ] || fail "expected the lines
$want
got
$got"
size=$(wc -c <"$homedir/prof02.dat")
[ "$size" -eq 32768 ] || fail "prof02.dat: expected 32768 bytes after the re-creation, got $size"
echo "boxes answered by input: OK, No, Yes"
