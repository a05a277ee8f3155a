#!/usr/bin/env bash
# Checks what the test set-up leaves on the machine: scripts/test-servers.sh makes a user of its own for each
# start, with a random password kept only in the state file, listens on 127.0.0.1 only, and after stop (or at
# the next start, for a run that ended without stop, also one whose servers still ran) no test user and no new
# listener is left, while the servers of other runs go on; and
# scripts/install-deps.sh, without root and without sudo, says what to run instead of failing.
#
#   tests/scripts/test-servers-check.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source_dir=$1
work=$2
servers="$source_dir/scripts/test-servers.sh"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

value() { # KEY FILE
    sed -n "s/^$1=//p" "$2"
}

# Other test runs may start and stop their servers meanwhile: only this check's own ports and users, and
# port 22, are compared.
ports=()
record_ports() { # ENV_FILE
    local port
    for port in $(value KORVANE_FTP_PORT "$1") $(value KORVANE_SFTP_PORT "$1"); do
        ports+=("$port")
    done
}

port22() {
    ss -Hltn "sport = :22" | awk '{print $4}' | sort
}

rm -rf -- "$work"
mkdir -p "$work"
root=false
[ "$(id -u)" -eq 0 ] && root=true
port22_before=$(port22)

# Two runs at once, as concurrent test runs do: each gets its own user and password.
"$servers" start "$work/a" >"$work/a.log" 2>&1 &
started_a=$!
"$servers" start "$work/b" >"$work/b.log" 2>&1 &
started_b=$!
wait "$started_a" || fail "start a: $(cat "$work/a.log")"
wait "$started_b" || fail "start b: $(cat "$work/b.log")"

for run in a b; do
    env="$work/$run/servers.env"
    [ -f "$env" ] || {
        fail "no $env"
        continue
    }
    record_ports "$env"
    [ "$(stat -c %a "$env")" = 600 ] || fail "$env has mode $(stat -c %a "$env"), not 600"
    [ "$(stat -c %a "$work/$run")" = 700 ] || fail "the state folder $work/$run can be read by others"
    for protocol in FTP SFTP; do
        port=$(value "KORVANE_${protocol}_PORT" "$env")
        [ -n "$port" ] || continue
        [ "$(value "KORVANE_${protocol}_HOST" "$env")" = 127.0.0.1 ] || fail "$protocol host is not 127.0.0.1"
        bound=$(ss -Hltn "sport = :$port" | awk '{print $4}')
        [ "$bound" = "127.0.0.1:$port" ] || fail "$protocol listens on '$bound', not only on 127.0.0.1:$port"
        password=$(value "KORVANE_${protocol}_PASSWORD" "$env")
        [ ${#password} -ge 24 ] || fail "$protocol password is short"
        grep -rqF -- "$password" "$source_dir/scripts" "$source_dir/tests" && fail "$protocol password is in the sources"
        if pgrep -a -f -- "$password" >/dev/null; then
            fail "$protocol password is on a command line"
        fi
    done
done

if $root; then
    user_a=$(value KORVANE_SFTP_USER "$work/a/servers.env")
    user_b=$(value KORVANE_SFTP_USER "$work/b/servers.env")
    [[ "$user_a" =~ ^kvt[0-9a-f]{8}$ ]] || fail "unexpected test user '$user_a'"
    [ "$user_a" != "$user_b" ] || fail "two runs share the test user $user_a"
    [ "$(getent passwd "$user_a" | cut -d: -f7)" = /usr/sbin/nologin ] || fail "$user_a has a login shell"
    [ "$(value KORVANE_SFTP_PASSWORD "$work/a/servers.env")" != "$(value KORVANE_SFTP_PASSWORD "$work/b/servers.env")" ] ||
        fail "two runs share a password"
fi

"$servers" stop "$work/a" || fail "stop a"
if $root; then
    id -u "$user_a" >/dev/null 2>&1 && fail "the test user $user_a is still there after stop"
    ls -d /var/lib/korvane-sftp.*/home/"$user_a" >/dev/null 2>&1 && fail "the chroot of $user_a is still there"
fi
[ -e "$work/a" ] && fail "stop left $work/a"

# A run that ended without stop: its servers are ended by their ids and its state folder goes, as when a
# build folder is deleted; the next start removes its user.
if $root; then
    "$servers" start "$work/dead" >"$work/dead.log" 2>&1 || fail "start dead: $(cat "$work/dead.log")"
    dead_user=$(value KORVANE_SFTP_USER "$work/dead/servers.env")
    record_ports "$work/dead/servers.env"
    kill "$(cat "$work/dead/sshd.pid")" "$(cat "$work/dead/ftp.pid")" 2>/dev/null
    sleep 0.5
    rm -rf -- "$work/dead"
    "$servers" start "$work/c" >"$work/c.log" 2>&1 || fail "start c: $(cat "$work/c.log")"
    record_ports "$work/c/servers.env"
    id -u "$dead_user" >/dev/null 2>&1 && fail "the user $dead_user of a run without stop was not removed"
    ls -d /var/lib/korvane-sftp.*/home/"$dead_user" >/dev/null 2>&1 && fail "the chroot of $dead_user is still there"
    "$servers" stop "$work/c" || fail "stop c"
fi

# A run that ended without stop and left its servers running, and whose state folder went: the next start
# stops them (and removes its user), while the servers of b, which still runs, go on listening.
"$servers" start "$work/left" >"$work/left.log" 2>&1 || fail "start left: $(cat "$work/left.log")"
left_ports="$(value KORVANE_FTP_PORT "$work/left/servers.env") $(value KORVANE_SFTP_PORT "$work/left/servers.env")"
left_user=$(value KORVANE_SFTP_USER "$work/left/servers.env")
record_ports "$work/left/servers.env"
rm -rf -- "$work/left"
"$servers" start "$work/d" >"$work/d.log" 2>&1 || fail "start d: $(cat "$work/d.log")"
record_ports "$work/d/servers.env"
d_ports=" $(value KORVANE_FTP_PORT "$work/d/servers.env") $(value KORVANE_SFTP_PORT "$work/d/servers.env") "
for port in $left_ports; do
    # d may have been given a port that the old servers freed.
    [[ "$d_ports" == *" $port "* ]] && continue
    ss -Hltn "sport = :$port" | grep -q . && fail "port $port of a run without stop still listens after the next start"
done
if [ -n "$left_user" ]; then
    id -u "$left_user" >/dev/null 2>&1 && fail "the user $left_user of a run without stop was not removed"
fi
for port in $(value KORVANE_FTP_PORT "$work/b/servers.env") $(value KORVANE_SFTP_PORT "$work/b/servers.env"); do
    ss -Hltn "sport = :$port" | grep -q . || fail "port $port of the running b was stopped by another run's start"
done
"$servers" stop "$work/d" || fail "stop d"

"$servers" stop "$work/b" || fail "stop b"
if $root; then
    id -u "$user_b" >/dev/null 2>&1 && fail "the test user $user_b is still there after stop"
fi

for port in "${ports[@]}"; do
    ss -Hltn "sport = :$port" | grep -q . && fail "port $port still listens after stop"
done
[ "$(port22)" = "$port22_before" ] || fail "port 22: before '$port22_before', after '$(port22)'"

# The dependency script as a user without root and without sudo, on a machine that misses a package and the
# locale: a stand-in dpkg-query reports every package missing and a stand-in locale lists no locale.
fake="$work/bin"
mkdir -p "$fake"
for tool in bash grep cat; do
    ln -s "$(command -v "$tool")" "$fake/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$fake/id"
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
printf '#!/bin/sh\necho C\n' >"$fake/locale"
chmod +x "$fake/id" "$fake/dpkg-query" "$fake/locale"
advice=$(PATH="$fake" bash "$source_dir/scripts/install-deps.sh" 2>&1)
code=$?
[ $code -ne 0 ] || fail "install-deps without root and sudo ended with 0"
grep -q "command not found" <<<"$advice" && fail "install-deps: $advice"
grep -q "apt-get install -y --no-install-recommends .*openssh-server" <<<"$advice" ||
    fail "install-deps does not say what to install: $advice"
grep -q "systemctl disable --now ssh" <<<"$advice" || fail "install-deps does not say to keep the SSH service off"
grep -q "localedef -i de_DE -f UTF-8 de_DE.UTF-8" <<<"$advice" || fail "install-deps does not say how to make the locale"

rm -rf -- "$work"
if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "test servers and dependency script: all checks passed"
