#!/usr/bin/env bash
# Builds a separate ThreadSanitizer tree and runs the threaded tests in it: the download
# pipeline (label "pipeline"), the searches ("search") and the application ("app").
#   scripts/run-tsan.sh [BUILD_DIR]      (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-tsan}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOVEL_SANITIZE=thread -DNOVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
export QT_QPA_PLATFORM=offscreen
# halt_on_error: a race fails the test that met it. Qt's own threads are not instrumented.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest -L pipeline --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))" --timeout 300
for label in search app; do
  if ctest -N -L "$label" | grep -q "Total Tests: [1-9]"; then
    ctest -L "$label" --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))" --timeout 300
  fi
done
