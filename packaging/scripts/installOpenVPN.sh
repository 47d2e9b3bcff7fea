#!/bin/sh
# Puts the player's VPN unit in place for systemd: installOpenVPN.sh <installed unit> <new unit>.
# Root runs it for the player (the password-less sudo rule of this script), so it trusts nothing
# of the new unit: it reads the paths out of it, checks them, renders the one unit form it knows
# from them and refuses the file unless it is exactly that form. openvpn then runs with no
# scripts and as nobody, on the player's configuration only.
set -eu

unit_name=oblanto-openvpn.service
fail() {
  echo "installOpenVPN: $*" >&2
  exit 1
}
[ $# -eq 2 ] || fail "usage: installOpenVPN.sh <installed unit> <new unit>"
installed=$1
new=$2
# Through sudo the unit goes to systemd's folder only; root running this itself may name another.
if [ -n "${SUDO_USER:-}" ] || [ "$(id -u)" -ne 0 ]; then
  [ "$installed" = "/etc/systemd/system/$unit_name" ] || fail "the unit goes to /etc/systemd/system/$unit_name only"
fi
# The folders and the new unit are the player's user's (root's when root runs this itself).
owner=$(id -u "${SUDO_USER:-root}")
[ -f "$new" ] && [ ! -L "$new" ] && [ "$(stat -c %u "$new")" = "$owner" ] || fail "no unit of the player's at $new"

value() { sed -n "s/^$1=//p" "$new" | head -n 1; }
check_path() {
  case "$1" in
    /*) ;;
    *) fail "\"$1\" is not an absolute path" ;;
  esac
  case "$1" in
    *[!A-Za-z0-9/._@+-]* | */../* | */./* | */..) fail "\"$1\" is not a plain path" ;;
  esac
}
workdir=$(value WorkingDirectory)
exec_line=$(value ExecStart)
config=${exec_line##* --config }
out=$(value StandardOutput)
out=${out#append:}
err=$(value StandardError)
err=${err#append:}
check_path "$workdir"
check_path "$out"
check_path "$err"
case "$config" in
  "" | */* | .*) fail "\"$config\" is not a configuration in the working folder" ;;
esac
check_path "/$config"
[ -d "$workdir" ] && [ "$(stat -c %u "$workdir")" = "$owner" ] || fail "$workdir is not the player's folder"

expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
cat >"$expected" <<EOF
# Written by the player; the install script accepts this form only.
[Unit]
Description=Oblanto player VPN
Wants=network-online.target
After=network-online.target

[Service]
Type=simple
WorkingDirectory=$workdir
ExecStart=/usr/sbin/openvpn --script-security 1 --user nobody --group nogroup --config $config
StandardOutput=append:$out
StandardError=append:$err
Restart=always
RestartSec=5

[Install]
WantedBy=multi-user.target
EOF
cmp -s "$expected" "$new" || fail "the unit is not the player's VPN unit, refused"
install -D -m 0644 "$expected" "$installed"
if [ "$installed" = "/etc/systemd/system/$unit_name" ]; then systemctl daemon-reload; fi
