#!/usr/bin/env bash
# Fails when a file includes a header of a folder above its own floor. It reads every source
# of the work tree that git does not ignore, added or not, so a new file is checked before it
# is committed; an include is taken where the compiler finds it, so a relative path
# ("../../report/QV_State.h") counts for the folder it lands in. The build runs it.
# The floors, lowest first, and the folders each may include (its own and the ones below it):
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

declare -A may
may[platform/core]="platform/core"
may[platform/data]="${may[platform/core]} platform/data"
may[platform/gui]="${may[platform/data]} platform/gui"
may[dbclient]="${may[platform/data]} dbclient"
may[dbclient/gui]="${may[dbclient]} platform/gui dbclient/gui"
may[datasets]="${may[dbclient]} datasets"
may[report]="${may[platform/gui]} report"
may[report_ui]="${may[report]} report_ui"
may[tools/sqlmonitor_reader]="${may[dbclient]} tools/sqlmonitor_reader"
may[app/import]="${may[dbclient]} app/import"
may[app]="${may[datasets]} ${may[report_ui]} ${may[dbclient/gui]} ${may[app/import]} app"

# A test folder may include what the folder it tests may, the test folders of those, and the
# shared test support; a test folder of its own kind says what it tests.
tested_by() {
    case "$1" in
    tests/support) echo dbclient ;;
    tests/support/data) echo platform/data ;;
    tests/support/gui) echo platform/gui ;;
    tests/support/import) echo app/import ;;
    tests/dbclient) echo "dbclient tools/sqlmonitor_reader" ;;
    tests/report/database) echo "report datasets" ;;
    tests/server | tests/readers) echo app ;;
    tests/clock) echo platform/core ;;
    *) echo "${1#tests/}" ;;
    esac
}

allowed_for() {
    local folder="$1" floors="" floor
    case "$folder" in
    bench | fuzz | fuzz/*) echo "*"; return ;;
    tests/*)
        for floor in $(tested_by "$folder"); do
            floors+=" ${may[$floor]:?no floor for $floor}"
        done
        local tests=""
        for floor in $floors; do
            tests+=" tests/$floor"
        done
        # The import's test support stands on the import engine: only its users may include it.
        local support="tests/support tests/support/data tests/support/gui"
        [[ " $floors " == *" app/import "* ]] && support+=" tests/support/import"
        echo "$floors $tests $support $folder" |
            tr ' ' '\n' | sort -u | tr '\n' ' '
        ;;
    *) echo "${may[$folder]:?no floor for $folder}" ;;
    esac
}

# The path without "." and "a/.." steps, in REPLY; a leading ".." stays (outside the tree).
normalise() {
    local IFS=/ part
    local -a kept=()
    set -f
    for part in $1; do
        case "$part" in
        '' | .) ;;
        ..)
            if ((${#kept[@]})) && [[ "${kept[-1]}" != .. ]]; then
                unset 'kept[-1]'
            else
                kept+=(..)
            fi
            ;;
        *) kept+=("$part") ;;
        esac
    done
    set +f
    REPLY="${kept[*]}"
}

status=0
cd "$top"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "$top is no git work tree: the check lists its sources with git" >&2
    exit 2
fi
declare -A allowed_cache
# One grep over every source: "file:included" for each quoted include with a folder.
while IFS= read -r line; do
    file="${line%%:*}"
    included="${line#*:}"
    included="${included#*\"}"
    included="${included%%\"*}"
    [[ "$included" == */* ]] || continue
    folder="${file%/*}"
    # The compiler looks beside the including file first, then in the include folders, whose
    # paths start at the tree's root.
    if [[ -e "$folder/$included" ]]; then
        normalise "$folder/$included"
    else
        normalise "$included"
    fi
    included="$REPLY"
    case "$folder" in
    */fixtures | */fixtures/* | */corpus | */corpus/*) continue ;;
    esac
    # A folder below a test folder belongs to that test folder (a child program, a stub).
    while [[ "$folder" == tests/*/* && -z "${may[${folder#tests/}]+x}" ]] &&
        [[ "$folder" != tests/support* && "$folder" != tests/report/database ]]; do
        folder="${folder%/*}"
    done
    if [[ -z "${allowed_cache[$folder]+x}" ]]; then
        allowed_cache[$folder]="$(allowed_for "$folder")"
    fi
    allowed="${allowed_cache[$folder]}"
    [ "$allowed" = "*" ] && continue
    if [[ "$included" == ../* ]]; then
        echo "$file includes $included: outside the tree" >&2
        status=1
    elif [[ " $allowed " != *" ${included%/*} "* ]]; then
        echo "$file includes $included: $folder may include only $allowed" >&2
        status=1
    fi
done < <(git ls-files -z --cached --others --exclude-standard --deduplicate -- '*.cpp' '*.h' |
    xargs -0 grep -sH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
exit $status
