#!/usr/bin/env bash
# scripts/build.sh lets its caller choose the number of jobs: -j or --parallel among the
# arguments, else CMAKE_BUILD_PARALLEL_LEVEL, else the machine's cores. A stand-in cmake on
# the PATH records how the build is called, and nproc says 6.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
cat >"$bin/cmake" <<'STANDIN'
#!/usr/bin/env bash
if [ "$1" = "--build" ]; then
    shift 2
    echo "$*" >"$(dirname "$0")/called"
fi
STANDIN
printf '#!/bin/sh\necho 6\n' >"$bin/nproc"
chmod +x "$bin/cmake" "$bin/nproc"

failures=0
# check LEVEL EXPECTED ARGUMENTS...: LEVEL is CMAKE_BUILD_PARALLEL_LEVEL ("-" unset).
check() {
    local level="$1" expected="$2"
    shift 2
    rm -f "$bin/called"
    if [ "$level" = "-" ]; then
        env -u CMAKE_BUILD_PARALLEL_LEVEL PATH="$bin:$PATH" "$top/scripts/build.sh" "$@"
    else
        env CMAKE_BUILD_PARALLEL_LEVEL="$level" PATH="$bin:$PATH" "$top/scripts/build.sh" "$@"
    fi
    local called
    called="$(cat "$bin/called")"
    if [ "$called" != "$expected" ]; then
        echo "build.sh $* (CMAKE_BUILD_PARALLEL_LEVEL $level): cmake --build got '$called'," \
            "expected '$expected'"
        failures=$((failures + 1))
    fi
}

check - "--parallel 6"
check - "--parallel 6 --target traffic" --target traffic
check - "-j 2" -j 2
check - "-j2 --target traffic" -j2 --target traffic
check - "--target traffic --parallel 3" --target traffic --parallel 3
check 4 "--parallel 4"
check 4 "-j 2" -j 2
[ "$failures" -eq 0 ]
