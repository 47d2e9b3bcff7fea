#!/bin/sh
# Puts the player's VPN in place for systemd:
#   installOpenVPN.sh <installed unit> <new unit> <configuration>
# Root runs it for the player (the password-less sudo rule of this script), so it trusts nothing
# of the player's: the configuration and every file it names are read as the player's user and
# copied into root's own folder, which the unit alone reads; the copy is checked there by the
# same rules the player checked it with when it arrived (oblanto-openvpn-check, root's, beside
# the player's plugins), so that nothing the player's user changes later reaches root unchecked.
# The unit is the one form this script renders, with fixed folders; openvpn then runs with no
# scripts and as nobody.
set -eu

unit_name=oblanto-openvpn.service
fail() {
  echo "installOpenVPN: $*" >&2
  exit 1
}
[ $# -eq 3 ] || fail "usage: installOpenVPN.sh <installed unit> <new unit> <configuration>"
installed=$1
new=$2
configuration=$3
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../../lib/oblanto/oblanto-openvpn-check"

# Through sudo everything is fixed; root running this itself (a test) may name other folders and
# read as another user.
if [ -n "${SUDO_USER:-}" ] || [ "$(id -u)" -ne 0 ]; then
  [ "$installed" = "/etc/systemd/system/$unit_name" ] || fail "the unit goes to /etc/systemd/system/$unit_name only"
  copy=/etc/oblanto/vpn
  output=/var/log/oblanto
  reader="${SUDO_UID:-$(id -u)}:${SUDO_GID:-$(id -g)}"
  # Root runs the check: it must be root's alone.
  [ -f "$check" ] && [ "$(stat -L -c %u "$check")" = 0 ] && [ $(($(stat -L -c 0%a "$check") & 022)) -eq 0 ] ||
    fail "the configuration check $check is not root's alone"
else
  copy=${OBLANTO_VPN_CONFIGURATION_FOLDER:-/etc/oblanto/vpn}
  output=${OBLANTO_VPN_OUTPUT_FOLDER:-/var/log/oblanto}
  reader=${OBLANTO_VPN_READER:-0:0}
fi
case "$reader" in
  *[!0-9:]* | :* | *: | *:*:*) fail "no user to read the configuration as" ;;
esac

plain_path() {
  case "$1" in
    /*) ;;
    *) return 1 ;;
  esac
  case "$1" in
    *[!A-Za-z0-9/._@+-]* | */../* | */./* | */.. | */. | *//* | */) return 1 ;;
  esac
}
for folder in "$copy" "$output"; do plain_path "$folder" || fail "\"$folder\" is not a plain path"; done
plain_path "$configuration" || fail "\"$configuration\" is not a plain path"
source_folder=$(dirname "$configuration")
source_name=$(basename "$configuration")

# The player's files, read with the player's user's rights only: a link to a file of root's
# gives nothing. At most 1 MiB a file; a pipe or a device does not hold the script up.
read_as_player() {
  if [ "$reader" = "0:0" ]; then
    timeout 10 head -c 1048577 -- "$1"
  else
    timeout 10 setpriv --reuid="${reader%:*}" --regid="${reader#*:}" --clear-groups -- head -c 1048577 -- "$1"
  fi
}
copy_in() {
  # $1: the file's path inside the player's folder; $2: its path inside the copy.
  [ ! -e "$stage/$2" ] || fail "the configuration names $2 twice"
  mkdir -p "$(dirname "$stage/$2")"
  read_as_player "$source_folder/$1" >"$stage/$2" 2>/dev/null || fail "the configuration names $1, which cannot be read"
  [ "$(stat -c %s "$stage/$2")" -le 1048576 ] || fail "$1 is larger than 1 MiB"
}

# The unit: the one form, from the fixed folders; the player's file is only compared with it.
expected=$(mktemp)
why=$(mktemp)
mkdir -p "$(dirname "$copy")"
stage=$(mktemp -d "$copy.new.XXXXXX")
trap 'rm -f "$expected" "$why"; rm -rf "$stage"' EXIT
cat >"$expected" <<EOF
# Written by the player; the install script accepts this form only.
[Unit]
Description=Oblanto player VPN
Wants=network-online.target
After=network-online.target

[Service]
Type=simple
WorkingDirectory=$copy
ExecStart=/usr/sbin/openvpn --config oblanto.ovpn --script-security 1 --user nobody --group nogroup
StandardOutput=append:$output/oblanto_vpn.out
StandardError=append:$output/oblanto_vpn.err
Restart=always
RestartSec=5

[Install]
WantedBy=multi-user.target
EOF
[ -f "$new" ] && [ ! -L "$new" ] && cmp -s "$expected" "$new" || fail "the unit is not the player's VPN unit, refused"

# The copy, file by file as the check names them, then the check of the whole copy.
chmod 0700 "$stage"
copy_in "$source_name" oblanto.ovpn
rounds=0
while :; do
  status=0
  names=$("$check" "$stage" oblanto.ovpn 2>"$why") || status=$?
  case $status in
    0) break ;;
    2) ;;
    1) fail "the configuration is refused: $(cat "$why")" ;;
    *) fail "the configuration check did not run" ;;
  esac
  rounds=$((rounds + 1))
  [ "$rounds" -le 64 ] || fail "the configuration names too many files"
  # The check prints plain relative paths only, one a line.
  for name in $names; do
    [ -e "$stage/$name" ] || copy_in "$name" "$name"
  done
done

# Root's copy replaces the old one when it differs; the old output then goes with it.
install -d -m 0755 "$output"
if [ -d "$copy" ] && diff -r -q "$copy" "$stage" >/dev/null 2>&1; then
  rm -rf "$stage"
else
  rm -rf "$copy.old"
  if [ -e "$copy" ]; then mv -T "$copy" "$copy.old"; fi
  mv -T "$stage" "$copy"
  rm -rf "$copy.old"
  : >"$output/oblanto_vpn.out"
  : >"$output/oblanto_vpn.err"
fi
chmod 0644 "$output/oblanto_vpn.out" "$output/oblanto_vpn.err" 2>/dev/null || true

if ! cmp -s "$expected" "$installed"; then
  install -D -m 0644 "$expected" "$installed"
  if [ "$installed" = "/etc/systemd/system/$unit_name" ]; then systemctl daemon-reload; fi
fi
