#!/usr/bin/env bash
# The signal tests of the program with as many runs as asked (20 unless given): a start of the
# program each, so the suite runs only a few. Run from the worktree after a build.
#   tests/app/signal-runs.sh [runs]
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
export TRAFFIC_SIGNAL_RUNS="${1:-20}" QT_QPA_PLATFORM=offscreen
exec "$top/build/bin/test_app" --gtest_filter='ProgramSignals.*'
