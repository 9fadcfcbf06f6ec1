#!/usr/bin/env bash
# Creates a Firebird database with the LOG schema: a file through the embedded engine (no
# server), or on a server when the name has one ("host:path", "host/port:path"), as the
# user and password of ISC_USER and ISC_PASSWORD. Refuses to overwrite an existing file.
# Usage: create-database.sh <path.fdb | host:path.fdb>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <database file>" >&2; exit 2; }
target="$1"
schema="$(cd "$(dirname "$0")/../resources" && pwd)/schema.sql"

create() {
    isql-fb -q -b <<SQL
CREATE DATABASE '$1' USER '${ISC_USER:-SYSDBA}' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;
INPUT '$schema';
COMMIT;
SQL
}

if [[ "$target" == *:* ]]; then
    # The server refuses a file that exists.
    create "$target"
    exit 0
fi
if [ -e "$target" ]; then
    echo "$target exists already" >&2
    exit 1
fi
tmp="$target.creating"
rm -f "$tmp"
create "$tmp"
mv "$tmp" "$target"
