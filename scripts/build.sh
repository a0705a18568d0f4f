#!/usr/bin/env bash
# Configures and builds one build tree: build.sh BUILD_DIR [extra cmake arguments...]
# With NOVEL_TARGETS set (names separated by spaces), builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${NOVEL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
