#!/bin/sh
# Copies the edit disc and the disc's fonts into $1, writes its journal and runs the program
# ($2, the traced build) on it, checking the lines the disc prints. The expected text of the two
# characters beyond ASCII is made by iconv from their UTF-16LE code units.
set -e
disc=$1 program=$2 src=$(dirname "$0") root=$(dirname "$0")/../../../..
rm -rf "$disc" && cp -r "$src/editDisc" "$disc" && cp -r "$root/disc/fonts" "$disc/fonts"
python3 "$src/makeEditJournal.py" "$disc"
utf8=$(printf '\351\000\055\116' | iconv -f UTF-16LE -t UTF-8)
exec "$root/tests/scriptRunner/expectRun.sh" 0 \
  '^command old -> a$' '^command abcde -> abcde$' '^Ed1 "abcde" frame 5$' '^Ed1 "" frame 7$' \
  '^Ed2 "-1234" frame 9$' '^Ed2 "-234" frame 11$' '^validate Ed2$' '^onValidate Ed2$' \
  '^Ed3 "aX" frame 15$' '^Ed3 "abc" frame 17$' '^Ed3 "aX" frame 19$' \
  '^Ed3 "four" frame 23$' '^Ed3 "three" frame 25$' '^Ed3 "two" frame 27$' \
  '^Ed3 "three" frame 31$' '^Ed3 "four" frame 33$' '^Ed3 "" frame 35$' '^escape kept$' \
  '^Ed5 "abcdefghijklmnopqrstuvwxyzq" frame 41$' '^Ed5 "Z" frame 52$' \
  "^Ed5 \"$utf8\" frame 53\$" '^Ed5 caret 1 frame 56$' '^Ed5 caret 2 frame 58$' \
  '^Ed5 caret 3 frame 59$' '^Ed5 caret 9 frame 65$' \
  -- env KALVO_TV=ntsc-progressive KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_FRAMES=80 \
     KALVO_DISC="$disc" "$program"
