#!/usr/bin/env bash
# Starts or stops the loopback FTP and SFTP servers the transfer tests run against.
#
#   scripts/test-servers.sh start STATE_DIR
#   scripts/test-servers.sh stop STATE_DIR
#
# start writes STATE_DIR/servers.env (KEY=VALUE lines, read by tests/support/TestServers.cpp):
#   KORVANE_FTP_HOST, _PORT, _USER, _PASSWORD, _LOGIN_DIR, _ROOT_DIR, and the same with KORVANE_SFTP_.
# LOGIN_DIR is the local folder where relative remote names land, ROOT_DIR the one that "/" maps to.
#
# FTP: pyftpdlib serving STATE_DIR/ftp-root; "/" and the login folder are the same folder.
# SFTP: OpenSSH's sshd with its own host key and config (nothing of the system's sshd is used), password login
# for the user korvanetest (created when missing; its password is set on every start). The user is locked
# into a chroot under /var/lib (sshd wants every folder above a chroot owned by root and not writable by
# others, which rules out /tmp): "/" is the chroot, which the user cannot write, the login folder is
# /home/korvanetest, and /Other is writable, so that the absolute names the engine uses for Other files work.
# The SFTP server needs root; without it only the FTP server starts and the SFTP tests skip.
set -euo pipefail

ftp_user=korvane
ftp_password=korvane-ftp-7
sftp_user=korvanetest
sftp_password=korvane-Test-7
script_dir=$(cd "$(dirname "$0")" && pwd)

die() {
    echo "test-servers: $*" >&2
    exit 1
}

wait_for_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_ftp() {
    local root="$state/ftp-root"
    mkdir -p "$root/Other"
    /usr/bin/python3 "$script_dir/test-ftp-server.py" "$root" "$ftp_user" "$ftp_password" "$state/ftp.port" \
        >"$state/ftp.log" 2>&1 &
    echo $! >"$state/ftp.pid"
    wait_for_file "$state/ftp.port" || die "the FTP server did not start; see $state/ftp.log"
    cat >>"$state/servers.env.tmp" <<EOF
KORVANE_FTP_HOST=127.0.0.1
KORVANE_FTP_PORT=$(cat "$state/ftp.port")
KORVANE_FTP_USER=$ftp_user
KORVANE_FTP_PASSWORD=$ftp_password
KORVANE_FTP_LOGIN_DIR=$root
KORVANE_FTP_ROOT_DIR=$root
EOF
}

ensure_sftp_user() {
    if ! id -u "$sftp_user" >/dev/null 2>&1; then
        useradd --no-create-home --home-dir "/home/$sftp_user" --shell /usr/sbin/nologin --user-group "$sftp_user"
    fi
    echo "$sftp_user:$sftp_password" | chpasswd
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
ListenAddress 127.0.0.1:$port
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
X11Forwarding no
EOF
}

start_sftp() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "test-servers: not root, so no SFTP server (the SFTP tests will skip)" >&2
        return 0
    fi
    [ -x /usr/sbin/sshd ] || die "/usr/sbin/sshd is missing (package openssh-server)"
    ensure_sftp_user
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
KORVANE_SFTP_HOST=127.0.0.1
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

stop_pid_file() {
    local file=$1
    [ -f "$file" ] || return 0
    local pid
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null || true
    # Gone, or a zombie that its parent has not reaped yet.
    for _ in $(seq 50); do
        case "$(ps -o stat= -p "$pid" 2>/dev/null)" in
        "" | Z*) break ;;
        esac
        sleep 0.1
    done
    rm -f "$file"
}

stop() {
    [ -d "$state" ] || return 0
    stop_pid_file "$state/ftp.pid"
    stop_pid_file "$state/sshd.pid"
    if [ -f "$state/sftp.chroot" ]; then
        local chroot
        chroot=$(cat "$state/sftp.chroot")
        case "$chroot" in
        /var/lib/korvane-sftp.*) rm -rf -- "$chroot" ;;
        esac
    fi
    rm -rf -- "$state/ftp-root"
    rm -f -- "$state"/servers.env* "$state"/*.log "$state"/*.port "$state/sftp.chroot" "$state/sshd_config" \
        "$state"/ssh_host_*
    rmdir -- "$state" 2>/dev/null || true
}

[ $# -eq 2 ] || die "usage: $0 start|stop STATE_DIR"
state=$2
case "$1" in
start)
    stop
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    : >"$state/servers.env.tmp"
    trap stop ERR
    start_ftp
    start_sftp
    trap - ERR
    mv "$state/servers.env.tmp" "$state/servers.env"
    ;;
stop)
    stop
    ;;
*)
    die "usage: $0 start|stop STATE_DIR"
    ;;
esac
