#!/usr/bin/env bash
# Creates a Firebird database file (embedded engine, no server) with the LOG schema.
# Usage: create-database.sh <path.fdb>; refuses to overwrite an existing file.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <database file>" >&2; exit 2; }
target="$1"
schema="$(cd "$(dirname "$0")/../resources" && pwd)/schema.sql"
if [ -e "$target" ]; then
    echo "$target exists already" >&2
    exit 1
fi
tmp="$target.creating"
rm -f "$tmp"
isql-fb -q -b <<SQL
CREATE DATABASE '$tmp' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;
INPUT '$schema';
COMMIT;
SQL
mv "$tmp" "$target"
