#!/usr/bin/env bash
# Configures and builds the project (Release) into build/; extra arguments go to cmake --build.
# The build runs as many jobs as the machine has cores, unless the caller says how many:
# with -j/--parallel among the arguments, or CMAKE_BUILD_PARALLEL_LEVEL in the environment.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs=(--parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")
for arg in "$@"; do
    case "$arg" in
    -j* | --parallel*) jobs=() ;;
    esac
done
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" "${jobs[@]}" "$@"
