#!/usr/bin/env bash
# Configures and builds the project (Release) into build/; extra arguments go to cmake --build.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --parallel "$(nproc)" "$@"
