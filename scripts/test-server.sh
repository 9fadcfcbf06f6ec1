#!/usr/bin/env bash
# A Firebird server of the tests' own, never the system's service: its configuration,
# security database, lock files and log live in <folder>, it listens on a free port of
# 127.0.0.1 only, and its SYSDBA password is made for the run.
#
#   test-server.sh start <folder>   starts it and writes <folder>/server.ini:
#                                   [Server] Host, Port, Password
#   test-server.sh stop <folder>    stops the server started there and removes <folder>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 start|stop <folder>" >&2; exit 2; }
action="$1"
mkdir -p "$2"
folder="$(cd "$2" && pwd)"
server=/usr/sbin/firebird
pidfile="$folder/server.pid"

# The pid in the pid file when that process is the server started from this folder.
running_pid() {
    [ -f "$pidfile" ] || return 1
    local pid
    pid="$(cat "$pidfile")"
    [ -n "$pid" ] && [ -r "/proc/$pid/environ" ] || return 1
    tr '\0' '\n' < "/proc/$pid/environ" | grep -qx "FIREBIRD=$folder/root" || return 1
    echo "$pid"
}

stop_server() {
    local pid
    pid="$(running_pid)" || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# True when something accepts connections on 127.0.0.1:$1.
port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

case "$action" in
stop)
    stop_server
    rm -rf "$folder"
    exit 0
    ;;
start) ;;
*)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac

[ -x "$server" ] || { echo "$server is missing (Debian package firebird3.0-server)" >&2; exit 1; }
lib="$(dirname "$(ls -d /usr/lib/*/firebird/3.0/plugins | head -n 1)")"
security_sql=/usr/share/firebird/3.0/security.sql

stop_server
rm -rf "${folder:?}"/*
root="$folder/root"
mkdir -p "$root/intl" "$folder/lock"
# The engine loads character sets only from a module inside its root, so the module is
# copied, not linked.
cp "$lib/intl/libfbintl.so" "$lib/intl/fbintl.conf" "$root/intl/"
cp "$lib/plugins.conf" "$lib/firebird.msg" "$root/"
: > "$root/databases.conf"
password="$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"

export FIREBIRD="$root" FIREBIRD_LOCK="$folder/lock"
write_config() {
    cat > "$root/firebird.conf" <<EOF
RemoteServicePort = $1
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
EOF
}
write_config 3050
isql-fb -q <<SQL
CREATE DATABASE '$root/security3.fdb';
SQL
isql-fb -q -user SYSDBA -i "$security_sql" "$root/security3.fdb"
isql-fb -q -user SYSDBA "$root/security3.fdb" <<SQL
CREATE OR ALTER USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
COMMIT;
SQL

for _ in $(seq 20); do
    port=$((20000 + RANDOM % 10000))
    port_answers "$port" && continue
    write_config "$port"
    setsid "$server" > "$folder/server.log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    # Up to two minutes while it runs, which only a hang reaches; a server that ended (its
    # port taken meanwhile) makes way for the next port at once.
    for _ in $(seq 1200); do
        pid="$(running_pid)" || break
        if port_answers "$port"; then
            printf '[Server]\nHost=127.0.0.1\nPort=%s\nPassword=%s\n' "$port" "$password" \
                > "$folder/server.ini"
            echo "Firebird test server $pid on 127.0.0.1:$port"
            exit 0
        fi
        sleep 0.1
    done
    stop_server
done
echo "the Firebird test server did not start; its output:" >&2
cat "$folder/server.log" >&2
exit 1
