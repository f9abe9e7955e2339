#!/bin/sh
# The program's save set-up end to end: `kalvo` headless on an empty flash folder with a main.cs
# that calls FlashStreamInit(), then again on what it left, then with a profile cut short.
# Usage: flashRun.sh KALVO DISC WORKDIR
set -eu
kalvo=$1 disc=$2 work=$3
rm -rf "$work" && mkdir -p "$work/home" "$work/data"
cp -r "$disc" "$work/disc"
nand=$work/nand
homedir=$nand/title/00010000/4b414c56/data
run() {
  env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/data" KALVO_NAND="$nand" \
    KALVO_DISC="$work/disc" KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_FRAMES=10 \
    "$kalvo" 2>"$work/stderr" || { echo "kalvo failed: $?"; cat "$work/stderr"; exit 1; }
}
fail() { echo "FAIL: $*"; exit 1; }
sums() { (cd "$homedir" && ls -A | sort | while read -r f; do cksum "$f"; done); }

run
[ "$(ls -A "$homedir" | sort | tr '\n' ' ')" = "banner.bin prof01.dat prof02.dat prof03.dat " ] ||
  fail "expected the four save files, got: $(ls -A "$homedir")"
for f in prof01.dat prof02.dat prof03.dat banner.bin; do
  size=$(wc -c <"$homedir/$f")
  want=32768; [ "$f" = banner.bin ] && want=61600
  [ "$size" -eq "$want" ] || fail "$f: expected $want bytes, got $size"
  [ "$(tr -d '\000' <"$homedir/$f" | wc -c)" -eq 0 ] || fail "$f: expected zero bytes only"
done
first=$(sums)

run
[ "$(sums)" = "$first" ] || fail "a second run changed the save files"

# A profile one byte short: the corruption dialog, and with no dialog defined nothing changes.
head -c 32767 "$homedir/prof02.dat" >"$work/short" && mv "$work/short" "$homedir/prof02.dat"
short=$(sums)
run
[ "$(sums)" = "$short" ] || fail "a run with a damaged profile changed the save files"

# Nothing was written outside the flash folder: not in the home or data folders, not on the disc.
[ -z "$(ls -A "$work/home" "$work/data" | grep -v ':$' | grep -v '^$' || true)" ] ||
  fail "files outside the flash folder: $(ls -AR "$work/home" "$work/data")"
diff -r "$disc" "$work/disc" >/dev/null || fail "the disc changed"
[ "$(find "$nand" -type f | wc -l)" -eq 4 ] || fail "stray files in the flash folder"
echo "flash run: ok"
