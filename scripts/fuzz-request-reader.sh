#!/usr/bin/env bash
# Builds the control server's request reader as a libFuzzer target with clang (address sanitizer)
# and runs it for a bounded time on a corpus seeded with a few requests.
#   fuzz-request-reader.sh [seconds=60] [work folder=build/fuzz-request-reader]
# Exits 77 when clang or its fuzzer runtime is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${2:-$root/build/fuzz-request-reader}
core=$root/apps/VLFieldcast/core

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "clang++ not found: fuzzing skipped" >&2
  exit 77
fi
mkdir -p "$work/corpus"
fuzzer=$work/request-reader-fuzzer
if ! "$cxx" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I"$core/include" \
    "$core/fuzz/RequestReaderFuzz.cpp" "$core/src/vl_fieldcast_CHttpRequest.cpp" -o "$fuzzer"; then
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      "$cxx" -x c++ -fsanitize=fuzzer - -o "$work/probe" 2>/dev/null; then
    echo "clang's fuzzer runtime is missing: fuzzing skipped" >&2
    exit 77
  fi
  exit 1
fi

printf '\x05GET /info HTTP/1.1\r\nX-Velmora-Fieldcast-Protocol-Version: 0.59\r\n\r\n' >"$work/corpus/get"
printf '\x01PUT /start HTTP/1.1\r\nContent-Length: 5\r\nX-Velmora-Session-ID: s\r\n\r\nhello' >"$work/corpus/put"
printf '\x20POST /mirroring HTTP/1.1\r\nContent-Length:  3 \r\nContent-Length: 2\r\n\r\nab' >"$work/corpus/post"

cd "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=140000 \
  -print_final_stats=1 corpus 2>&1 | tail -n 40
exit "${PIPESTATUS[0]}"
