#!/usr/bin/env bash
# Configures, builds and runs every test; then the threading suites again under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
bash scripts/check-format.sh
source scripts/test-services.sh
vl_start_services

# Line tables only (-g1): enough for backtraces and sanitizer reports, and a third quicker to build.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DVL_WERROR=ON)
cmake -S . -B build -G Ninja "${flags[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${VL_SKIP_TSAN:-0}" != 1 ]; then
  cmake -S . -B build-tsan -G Ninja "${flags[@]}" -DSANITIZE=thread
  mapfile -t tsan_targets < <(grep -v '^$' build-tsan/thread_test_targets.txt || true)
  if [ ${#tsan_targets[@]} -gt 0 ]; then
    cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
    TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads
  fi
fi
