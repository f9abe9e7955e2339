#!/usr/bin/env bash
# tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# Builds the fuzzing configuration (clang, -DKALVO_FUZZ=ON: libFuzzer, ASan, UBSan; the sanitizer
# configuration that CI builds, with debug information) in ${KALVO_FUZZ_BUILD_DIR:-build-fuzz},
# only the one program fuzz_TARGET, and runs it for SECONDS seconds. The
# corpus it grows and every crash, leak, time-out or out-of-memory input are kept outside the
# checkout, in ${XDG_CACHE_HOME:-~/.cache}/kalvo-fuzz/TARGET/ (corpus/, artifacts/, fuzz.log); the
# checked-in seeds (tests/fuzz/corpus/TARGET and the folders tests/fuzz/seedFolders.txt names) and
# reproducers (tests/fuzz/regressions/TARGET) are read, never written. Limits: 2 GiB of memory,
# 1 GiB per allocation, 10 s per input, inputs of at most 64 KiB (zip volumes) or 16 KiB (all
# others). The run is one worker process in libFuzzer's fork mode, which goes on after a finding,
# so one run collects every fault it meets. Prints the last progress line and the findings.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]}
seconds=${2:?usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]}
shift 2
if [ ! -f "tests/fuzz/$target.cpp" ]; then
  echo "fuzz.sh: no target tests/fuzz/$target.cpp" >&2
  exit 2
fi

tools/install-deps.sh
build=${KALVO_FUZZ_BUILD_DIR:-build-fuzz}
# The run below starts from the output folder: the build folder must not depend on the cwd.
case $build in
  /*) ;;
  *) build=$PWD/$build ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVO_FUZZ=ON \
    -DKALVO_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" --target "fuzz_$target" -j "${KALVO_FUZZ_JOBS:-4}"

out=${XDG_CACHE_HOME:-$HOME/.cache}/kalvo-fuzz/$target
mkdir -p "$out/corpus" "$out/artifacts"
max_len=16384
if [ "$target" = zip ]; then max_len=65536; fi
options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10
         -max_len="$max_len" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
         -artifact_prefix="$out/artifacts/")
dict=tests/fuzz/dict/$target.dict
if [ -f "$dict" ]; then options+=(-dict="$PWD/$dict"); fi
seeds=()
extra=$(awk -v t="$target" '$1 == t { print $2 }' tests/fuzz/seedFolders.txt)
for d in "tests/fuzz/corpus/$target" $extra "tests/fuzz/regressions/$target"; do
  if [ -d "$d" ]; then seeds+=("$d"); fi
done

# Fork mode keeps its job files in the working folder: run inside the output folder.
root=$PWD
cd "$out"
set +e
KALVO_VIDEO=headless KALVO_CLOCK=virtual "$build/tests/fuzz/fuzz_$target" \
  "${options[@]}" "$@" "$out/corpus" "${seeds[@]/#/$root/}" >fuzz.log 2>&1
status=$?
set -e
grep -E '^#[0-9]+' fuzz.log | tail -n 1 || true
grep -E 'ERROR:|runtime error:|Test unit written|SUMMARY' fuzz.log | tail -n 20 || true
echo "fuzz.sh: $target: status $status; log, corpus and artifacts in $out"
exit $status
