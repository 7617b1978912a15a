#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests.
#
#   pg-test-server.sh start STATE   initdb into a new temporary folder, start the
#                                   server on 127.0.0.1 (a free port) and on a
#                                   socket in that folder, password login
#                                   (scram-sha-256) for a generated role;
#                                   writes STATE (shell variables) for the tests
#   pg-test-server.sh stop STATE    stops the server and removes its folder
#   pg-test-server.sh pause STATE   stops the server, keeping its folder
#   pg-test-server.sh resume STATE  starts a paused server again
#
# The server refuses to run as root; as root the cluster belongs to an
# unprivileged system user made for the purpose. Any failure ends with a
# message and a non-zero exit: a machine without a working server fails the
# test run instead of quietly leaving the engine out.
set -euo pipefail

cmd=${1:-}
state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
    echo "usage: $0 start|stop|pause|resume STATE-FILE" >&2
    exit 2
fi

PGBIN=${PGBIN:-}
if [ -z "$PGBIN" ]; then
    for d in /usr/lib/postgresql/*/bin; do
        if [ -x "$d/initdb" ]; then PGBIN=$d; fi
    done
fi
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
    echo "pg-test-server: no PostgreSQL server found (install Debian's postgresql)" >&2
    exit 1
fi

RUNAS=()
OWNER=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    OWNER=tbpgtest
    if ! id -u "$OWNER" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin "$OWNER"
    fi
    RUNAS=(runuser -u "$OWNER" --)
fi

stop_server() {
    # shellcheck disable=SC1090
    . "$state"
    if [ -d "$TB_PG_TEST_DIR/data" ]; then
        "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$TB_PG_TEST_DIR/data" -m immediate -w stop \
            >/dev/null 2>&1 || true
    fi
}

case "$cmd" in
start)
    if [ -f "$state" ]; then
        # A server left over from an interrupted run.
        stop_server || true
        # shellcheck disable=SC1090
        . "$state"
        case "$TB_PG_TEST_DIR" in /tmp/tbpg.*) rm -rf "$TB_PG_TEST_DIR" ;; esac
        rm -f "$state"
    fi
    dir=$(mktemp -d /tmp/tbpg.XXXXXX)
    chmod 0755 "$dir"
    [ ${#RUNAS[@]} -eq 0 ] || chown "$OWNER" "$dir"
    role=textbook
    password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
    umask 077
    printf '%s\n' "$password" >"$dir/pwfile"
    [ ${#RUNAS[@]} -eq 0 ] || chown "$OWNER" "$dir/pwfile"
    if ! "${RUNAS[@]}" "$PGBIN/initdb" -D "$dir/data" -U "$role" --pwfile="$dir/pwfile" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        rm -rf "$dir"
        echo "pg-test-server: initdb failed" >&2
        exit 1
    fi
    rm -f "$dir/pwfile"
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "unix_socket_directories = '$dir'"
        echo "max_connections = 120"
        # A throw-away cluster: no need to survive a power cut (a stopped
        # server keeps what it committed: the outage test relies on it).
        echo "fsync = off"
    } >>"$dir/data/postgresql.conf"
    # The classroom test's and benchmark's courses, with the lines that
    # textbook-db server-setup prints for them on this machine: each
    # student login without a secret into its own database only, each
    # teacher login by password into its own database only. First, so that
    # they take precedence over initdb's lines for all roles.
    {
        for course in tbsec tbbench tbreader tbeditor tbrules; do
            echo "host $course ${course}_student 127.0.0.1/32 trust"
            echo "host all ${course}_student all reject"
            echo "host $course ${course}_teacher 127.0.0.1/32 scram-sha-256"
            echo "host all ${course}_teacher all reject"
        done
        cat "$dir/data/pg_hba.conf"
    } >"$dir/pg_hba.conf.new"
    [ ${#RUNAS[@]} -eq 0 ] || chown "$OWNER" "$dir/pg_hba.conf.new"
    chmod 0600 "$dir/pg_hba.conf.new"
    mv "$dir/pg_hba.conf.new" "$dir/data/pg_hba.conf"
    started=
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
        echo "port = $port" >>"$dir/data/postgresql.conf"
        if "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            start >/dev/null 2>&1; then
            started=1
            break
        fi
    done
    if [ -z "$started" ]; then
        cat "$dir/server.log" >&2 || true
        rm -rf "$dir"
        echo "pg-test-server: the server did not start" >&2
        exit 1
    fi
    umask 022
    {
        printf 'TB_PG_TEST_DIR=%q\n' "$dir"
        printf 'TB_PG_TEST_HOST=127.0.0.1\n'
        printf 'TB_PG_TEST_PORT=%q\n' "$port"
        printf 'TB_PG_TEST_SOCKET=%q\n' "$dir"
        printf 'TB_PG_TEST_USER=%q\n' "$role"
        printf 'TB_PG_TEST_PASSWORD=%q\n' "$password"
    } >"$state.tmp"
    chmod 0600 "$state.tmp"
    mv "$state.tmp" "$state"
    echo "pg-test-server: listening on 127.0.0.1:$port"
    ;;
stop)
    [ -f "$state" ] || exit 0
    stop_server
    case "$TB_PG_TEST_DIR" in /tmp/tbpg.*) rm -rf "$TB_PG_TEST_DIR" ;; esac
    rm -f "$state"
    ;;
pause)
    stop_server
    ;;
resume)
    # shellcheck disable=SC1090
    . "$state"
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$TB_PG_TEST_DIR/data" -l "$TB_PG_TEST_DIR/server.log" \
        -w -t 60 start >/dev/null
    ;;
*)
    echo "usage: $0 start|stop|pause|resume STATE-FILE" >&2
    exit 2
    ;;
esac
