#!/usr/bin/env bash
# The floors check run in a fixture tree of its own: an include of a floor above is caught
# whether the file is added to git or not and whether its path is written from the root or
# relative to the file; a relative include that stays on its floor, and a file git ignores,
# pass.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-floors.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# name | file | added to git | the file's include ("": no file) | the check's exit status
cases=(
    "nothing above its floor||||0"
    "relative, added|platform/core/Relative.cpp|yes|../../report/QV_State.h|1"
    "relative, not added|platform/core/Relative.cpp|no|../../report/QV_State.h|1"
    "from the root, not added|platform/core/Rooted.cpp|no|report/QV_State.h|1"
    "relative, staying on its floor|platform/data/Below.cpp|yes|../core/Core.h|0"
    "relative, leaving the tree|platform/core/Outside.cpp|no|../../../Elsewhere.h|1"
    "ignored by git|build/Generated.cpp|no|report/QV_State.h|0"
)

failed=0
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name file added included expected <<<"$entry"
    tree="$work/$((++n))"
    mkdir -p "$tree/scripts" "$tree/platform/core" "$tree/platform/data" "$tree/report"
    cp "$check" "$tree/scripts/check-floors.sh"
    echo '#pragma once' >"$tree/platform/core/Core.h"
    echo '#pragma once' >"$tree/report/QV_State.h"
    echo '/build/' >"$tree/.gitignore"
    git -C "$tree" init -q
    git -C "$tree" add .
    if [ -n "$file" ]; then
        mkdir -p "$tree/$(dirname "$file")"
        printf '#include "%s"\n' "$included" >"$tree/$file"
        [ "$added" = yes ] && git -C "$tree" add "$file"
    fi
    status=0
    bash "$tree/scripts/check-floors.sh" 2>"$tree/said" || status=$?
    if [ "$status" != "$expected" ]; then
        echo "$name: the check ended with $status, not $expected: $(cat "$tree/said")" >&2
        failed=1
    elif [ "$expected" = 1 ] && ! grep -q "^$file includes " "$tree/said"; then
        echo "$name: the check did not name $file: $(cat "$tree/said")" >&2
        failed=1
    fi
done
exit $failed
