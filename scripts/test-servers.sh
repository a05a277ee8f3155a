#!/usr/bin/env bash
# Starts or stops the loopback FTP and SFTP servers the transfer tests run against.
#
#   scripts/test-servers.sh start STATE_DIR
#   scripts/test-servers.sh stop STATE_DIR
#
# start writes STATE_DIR/servers.env (KEY=VALUE lines, read by tests/support/TestServers.cpp; mode 0600, the
# only place that holds the passwords):
#   KORVANE_FTP_HOST, _PORT, _USER, _PASSWORD, _LOGIN_DIR, _ROOT_DIR, and the same with KORVANE_SFTP_.
# LOGIN_DIR is the local folder where relative remote names land, ROOT_DIR the one that "/" maps to.
# Several runs may use the script at the same time, each with a state folder of its own.
#
# FTP: pyftpdlib serving STATE_DIR/ftp-root on 127.0.0.1 to one user with a random password.
# SFTP: OpenSSH's sshd with its own host key and config (nothing of the system's sshd is used), on 127.0.0.1
# only, with password login for a system user made for this start alone: a random name "kvt" + 8 hex digits,
# a random password, shell nologin, no home folder outside the chroot. stop removes that user. The user is
# locked into a chroot under /var/lib (sshd wants every folder above a chroot owned by root and not writable
# by others, which rules out /tmp): "/" is the chroot, which the user cannot write, the login folder is
# /home/<user>, and /Other is writable, so that the absolute names the engine uses for Other files work.
# start also removes what runs that ended without stop left behind: the FTP server and sshd of a state folder
# that is gone (each known by its command line, which names its state folder), and a test user whose state
# folder no longer names it, with its chroot. The SFTP server needs root; without it only the FTP server starts
# and the SFTP tests skip.
#
# Two settings from the environment serve the benchmarks:
#   KORVANE_TEST_SERVER_ADDRESS  the address both servers listen on (default 127.0.0.1); a benchmark gives the
#                                address of a network namespace of its own that it starts the servers in.
#   KORVANE_TEST_SERVER_LOG=requests  the FTP server logs every command it gets to STATE_DIR/ftp.log.
# One serves the tests that kill a session of the server:
#   KORVANE_TEST_FTP_SESSIONS=processes  the FTP server serves each connection in a process of its own.
set -euo pipefail

user_prefix=kvt
user_comment="Korvane test SFTP server"
legacy_user=korvanetest # made by earlier versions of this script, with a password written in the repository
script_dir=$(cd "$(dirname "$0")" && pwd)
address=${KORVANE_TEST_SERVER_ADDRESS:-127.0.0.1}
log_requests=false
[ "${KORVANE_TEST_SERVER_LOG:-}" = requests ] && log_requests=true

die() {
    echo "test-servers: $*" >&2
    exit 1
}

random_hex() {
    od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'
}

wait_for_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

free_port() {
    /usr/bin/python3 -c 'import socket, sys; s = socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' \
        "$address"
}

is_test_user() {
    [[ "$1" =~ ^${user_prefix}[0-9a-f]{8}$ ]]
}

start_ftp() {
    local root="$state/ftp-root" user="korvane" password
    password=$(random_hex 16)
    mkdir -p "$root/Other"
    # The password goes through the environment: a command line is visible to every local user.
    KORVANE_FTP_PASSWORD=$password KORVANE_FTP_ADDRESS=$address KORVANE_FTP_LOG_COMMANDS=$log_requests \
        KORVANE_FTP_SESSIONS=${KORVANE_TEST_FTP_SESSIONS:-} \
        /usr/bin/python3 "$script_dir/test-ftp-server.py" "$root" "$user" "$state/ftp.port" >"$state/ftp.log" 2>&1 &
    echo $! >"$state/ftp.pid"
    wait_for_file "$state/ftp.port" || die "the FTP server did not start; see $state/ftp.log"
    cat >>"$state/servers.env.tmp" <<EOF
KORVANE_FTP_HOST=$address
KORVANE_FTP_PORT=$(cat "$state/ftp.port")
KORVANE_FTP_USER=$user
KORVANE_FTP_PASSWORD=$password
KORVANE_FTP_LOGIN_DIR=$root
KORVANE_FTP_ROOT_DIR=$root
EOF
}

# The chroot that was made for the user, if any.
chroot_of() {
    local folder
    for folder in /var/lib/korvane-sftp.*; do
        if [ -d "$folder/home/$1" ]; then
            echo "$folder"
            return 0
        fi
    done
    return 1
}

# Locks the account at once (no password login, expired), ends what still runs as it (sessions of the sshd
# this script started for it), then removes it and its chroot. A user that cannot be removed stays locked.
remove_user() {
    local user=$1 pid chroot
    is_test_user "$user" || [ "$user" = "$legacy_user" ] || return 0
    id -u "$user" >/dev/null 2>&1 || return 0
    usermod --lock --expiredate 1 "$user" >/dev/null 2>&1 || true
    for pid in $(pgrep -u "$user" 2>/dev/null || true); do
        kill "$pid" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        userdel "$user" >/dev/null 2>&1 && break
        sleep 0.1
    done
    if id -u "$user" >/dev/null 2>&1; then
        echo "test-servers: could not remove the user $user; it is locked" >&2
    fi
    if is_test_user "$user" && chroot=$(chroot_of "$user"); then
        rm -rf -- "$chroot"
    fi
}

# A run that ended without stop left its user behind: its state folder no longer names it.
remove_leftover_users() {
    local user comment folder
    while IFS=: read -r user _ _ _ comment _; do
        is_test_user "$user" || continue
        [[ "$comment" == "$user_comment;"* ]] || continue
        folder=${comment#"$user_comment;"}
        if [ "$(cat "$folder/sftp.user" 2>/dev/null)" != "$user" ]; then
            remove_user "$user"
        fi
    done < <(getent passwd)
}

# Whether a running sshd was started with a config that lets the user in.
sshd_serves() {
    local pid config
    for pid in $(pgrep -x sshd 2>/dev/null || true); do
        config=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | sed -n '/^-f$/{n;p;q}')
        [ -n "$config" ] && grep -qx "AllowUsers $1" "$config" 2>/dev/null && return 0
    done
    return 1
}

# Earlier versions of this script left a user with a known password; it goes once no run uses it.
remove_legacy_user() {
    if id -u "$legacy_user" >/dev/null 2>&1 && ! sshd_serves "$legacy_user"; then
        remove_user "$legacy_user"
    fi
}

# The name is written to the state folder before the user exists, so that another run's start never takes
# it for a leftover.
make_sftp_user() {
    local user password
    for _ in 1 2 3 4 5; do
        user=$user_prefix$(random_hex 4)
        id -u "$user" >/dev/null 2>&1 && continue
        echo "$user" >"$state/sftp.user"
        if useradd --no-create-home --home-dir "/home/$user" --shell /usr/sbin/nologin --user-group \
            --comment "$user_comment;$state" "$user"; then
            password=$(random_hex 16)
            echo "$user:$password" | chpasswd
            sftp_user=$user
            sftp_password=$password
            return 0
        fi
    done
    die "could not make a test user"
}

make_chroot() {
    local chroot
    chroot=$(mktemp -d /var/lib/korvane-sftp.XXXXXX)
    chmod 755 "$chroot"
    mkdir -p "$chroot/home/$sftp_user" "$chroot/Other"
    chown "$sftp_user:" "$chroot/home/$sftp_user" "$chroot/Other"
    echo "$chroot" >"$state/sftp.chroot"
}

write_sshd_config() {
    local port=$1 chroot=$2
    cat >"$state/sshd_config" <<EOF
ListenAddress $address:$port
HostKey $state/ssh_host_ed25519_key
HostKey $state/ssh_host_rsa_key
PidFile $state/sshd.pid
AuthorizedKeysFile none
PubkeyAuthentication no
KbdInteractiveAuthentication no
PasswordAuthentication yes
PermitEmptyPasswords no
PermitRootLogin no
UsePAM no
UseDNS no
StrictModes no
PrintMotd no
AllowUsers $sftp_user
MaxStartups 200
MaxSessions 64
LoginGraceTime 60
Subsystem sftp internal-sftp
ChrootDirectory $chroot
ForceCommand internal-sftp -d /home/$sftp_user
AllowTcpForwarding no
AllowStreamLocalForwarding no
PermitTunnel no
GatewayPorts no
X11Forwarding no
EOF
}

start_sftp() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "test-servers: not root, so no SFTP server (the SFTP tests will skip)" >&2
        return 0
    fi
    [ -x /usr/sbin/sshd ] || die "/usr/sbin/sshd is missing (package openssh-server)"
    case "$state" in
    *:* | *$'\n'*) die "the state folder's path may hold neither ':' nor a line feed" ;;
    esac
    remove_leftover_users
    remove_legacy_user
    make_sftp_user
    mkdir -p /run/sshd
    chmod 755 /run/sshd
    ssh-keygen -q -t ed25519 -N '' -f "$state/ssh_host_ed25519_key"
    ssh-keygen -q -t rsa -b 3072 -N '' -f "$state/ssh_host_rsa_key"
    make_chroot
    local port chroot
    chroot=$(cat "$state/sftp.chroot")
    # Another program may take the chosen port before sshd binds it; then try another one.
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        write_sshd_config "$port" "$chroot"
        /usr/sbin/sshd -t -f "$state/sshd_config"
        rm -f "$state/sshd.pid"
        if /usr/sbin/sshd -f "$state/sshd_config" -E "$state/sshd.log" && wait_for_file "$state/sshd.pid"; then
            cat >>"$state/servers.env.tmp" <<EOF
KORVANE_SFTP_HOST=$address
KORVANE_SFTP_PORT=$port
KORVANE_SFTP_USER=$sftp_user
KORVANE_SFTP_PASSWORD=$sftp_password
KORVANE_SFTP_LOGIN_DIR=$chroot/home/$sftp_user
KORVANE_SFTP_ROOT_DIR=$chroot
EOF
            return 0
        fi
    done
    die "sshd did not start; see $state/sshd.log"
}

stop_process() {
    local pid=$1
    kill "$pid" 2>/dev/null || true
    # Gone, or a zombie that its parent has not reaped yet.
    for _ in $(seq 50); do
        case "$(ps -o stat= -p "$pid" 2>/dev/null)" in
        "" | Z*) break ;;
        esac
        sleep 0.1
    done
}

stop_pid_file() {
    local file=$1
    [ -f "$file" ] || return 0
    stop_process "$(cat "$file")"
    rm -f "$file"
}

# Whether the process is a server this script started for a state folder that no longer holds what it was
# started from (its sshd_config, or its ftp-root): a server of a run that ended without stop and whose state
# folder went. A server is known by the command line the script gives it, which names its state folder; a
# starting run writes those files before it starts its servers, and stop removes them only after stopping
# them, so a server of a run that is starting, running or stopping is never taken.
is_leftover_server() {
    local pid=$1 owner
    local -a args
    owner=$(stat -c %u "/proc/$pid" 2>/dev/null) || return 1
    mapfile -d '' -t args <"/proc/$pid/cmdline" 2>/dev/null || return 1
    if [ "$owner" -eq 0 ] && is_leftover_sshd "${args[*]}"; then
        return 0
    fi
    [ "$owner" -eq "$(id -u)" ] && [ ${#args[@]} -eq 5 ] && [ "${args[0]}" = /usr/bin/python3 ] &&
        [[ "${args[1]}" == */scripts/test-ftp-server.py ]] && [ "${args[2]}" = "${args[4]%/ftp.port}/ftp-root" ] &&
        [ "${args[3]}" = korvane ] && [ ! -e "${args[2]}" ]
}

# sshd shows its listener as "sshd: " and its command line, then " [listener] ..." (its arguments joined).
is_leftover_sshd() {
    local title=${1#"sshd: "} folder rest
    [[ "$title" == "/usr/sbin/sshd -f "* ]] || return 1
    title=${title#"/usr/sbin/sshd -f "}
    folder=${title%%/sshd_config -E *}
    rest=${title#"$folder/sshd_config -E $folder/sshd.log"}
    [[ "$folder" == /* ]] && [ "$rest" != "$title" ] && [[ "$rest" =~ ^(\ \[listener\].*)?\ *$ ]] && [ ! -e "$folder/sshd_config" ]
}

# A run that ended without stop, and whose state folder was removed, left its servers listening.
stop_leftover_servers() {
    local pid
    for pid in $(pgrep -x 'sshd|python3' 2>/dev/null || true); do
        if is_leftover_server "$pid"; then
            echo "test-servers: stopping process $pid, a server of a run that ended without stop" >&2
            stop_process "$pid"
        fi
    done
}

stop() {
    [ -d "$state" ] || return 0
    stop_pid_file "$state/ftp.pid"
    stop_pid_file "$state/sshd.pid"
    if [ -f "$state/sftp.user" ] && [ "$(id -u)" -eq 0 ]; then
        remove_user "$(cat "$state/sftp.user")"
    fi
    if [ -f "$state/sftp.chroot" ]; then
        local chroot
        chroot=$(cat "$state/sftp.chroot")
        case "$chroot" in
        /var/lib/korvane-sftp.*) rm -rf -- "$chroot" ;;
        esac
    fi
    rm -rf -- "$state/ftp-root"
    rm -f -- "$state"/servers.env* "$state"/*.log "$state"/*.port "$state/sftp.chroot" "$state/sftp.user" \
        "$state/sshd_config" "$state"/ssh_host_*
    rmdir -- "$state" 2>/dev/null || true
}

[ $# -eq 2 ] || die "usage: $0 start|stop STATE_DIR"
state=$2
case "$1" in
start)
    stop
    stop_leftover_servers
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    # Only the user that runs the tests may read the passwords and the host keys.
    chmod 700 "$state"
    (umask 077 && : >"$state/servers.env.tmp")
    trap stop ERR
    start_ftp
    start_sftp
    trap - ERR
    mv "$state/servers.env.tmp" "$state/servers.env"
    ;;
stop)
    state=$(cd "$state" 2>/dev/null && pwd || echo "$state")
    stop
    ;;
*)
    die "usage: $0 start|stop STATE_DIR"
    ;;
esac
