#!/usr/bin/env bash
# Builds the zip reader's libFuzzer target with clang (address sanitizer) and runs it for a bounded
# time on a corpus seeded with archives from Python's zipfile.
#   fuzz-zip-reader.sh [seconds=60] [work folder=build/fuzz-zip-reader]
# Exits 77 when clang or its fuzzer runtime is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${2:-$root/build/fuzz-zip-reader}
lib=$root/libs/QtZipFormat

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "clang++ not found: fuzzing skipped" >&2
  exit 77
fi
mkdir -p "$work/corpus"
fuzzer=$work/build/zip-reader-fuzzer
if ! { cmake -S "$lib/fuzz" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" &&
       cmake --build "$work/build" --target zip-reader-fuzzer; } >"$work/build.log" 2>&1; then
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      "$cxx" -x c++ -fsanitize=fuzzer - -o "$work/probe" 2>/dev/null; then
    echo "clang's fuzzer runtime is missing: fuzzing skipped" >&2
    exit 77
  fi
  cat "$work/build.log" >&2
  exit 1
fi

for kind in stored deflated comment descriptor; do
  python3 "$lib/tests/zip_oracle.py" write "$kind" "$work/corpus/$kind.zip" >/dev/null
done

cd "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus 2>&1 | tail -n 80
exit "${PIPESTATUS[0]}"
