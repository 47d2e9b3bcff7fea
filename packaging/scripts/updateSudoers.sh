#!/bin/sh
# Installs the sudo rules that the player's power commands run under without a password, for the
# user who ran this script through sudo. Every rule names the exact tool and the exact arguments
# it may take, and the file is checked by visudo before it is put in place. Run by root only:
# the player runs it through sudo with the password of its on/off-schedule task.
set -eu

user="${SUDO_USER:-}"
case "$user" in
  "" | root | *[!A-Za-z0-9._-]*)
    echo "updateSudoers: run it through sudo as the player's user" >&2
    exit 1 ;;
esac

# The VPN unit's install scripts lie beside this one, in the player's root-owned resources.
scripts=$(cd "$(dirname "$0")" && pwd)
case "$scripts" in
  *[!A-Za-z0-9/._+-]*)
    echo "updateSudoers: the scripts' folder $scripts cannot be named in a rule" >&2
    exit 1 ;;
esac
# A rule lets the player's user run them as root: only root may be able to change them, nor any
# folder on their way (a release of the player's own, say, belongs to its user).
folder=$scripts
while :; do
  owner_mode=$(stat -c '%u %a' "$folder")
  mode=0${owner_mode#* }
  if [ "${owner_mode%% *}" != 0 ] || { [ $((mode & 022)) -ne 0 ] && [ $((mode & 01000)) -eq 0 ]; }; then
    echo "updateSudoers: $folder is not root's alone, no rule names the scripts in it" >&2
    exit 1
  fi
  [ "$folder" = / ] && break
  folder=$(dirname "$folder")
done
for script in installOpenVPN.sh updateOpenVPN.sh; do
  owner_mode=$(stat -c '%u %a' "$scripts/$script")
  if [ "${owner_mode%% *}" != 0 ] || [ $((0${owner_mode#* } & 022)) -ne 0 ]; then
    echo "updateSudoers: $scripts/$script is not root's alone, no rule names it" >&2
    exit 1
  fi
done
vpn_unit=/etc/systemd/system/oblanto-openvpn.service

target=/etc/sudoers.d/oblanto
# sudo reads no file of sudoers.d whose name holds a dot, so the half-written file is never read.
staged=$(mktemp /etc/sudoers.d/.oblanto.XXXXXX)
trap 'rm -f "$staged"' EXIT
cat >"$staged" <<EOF
# Written by the player's updateSudoers script; the power commands of the on/off schedule
# and the VPN unit.
$user ALL=(root) NOPASSWD: /usr/sbin/rtcwake -m disable
$user ALL=(root) NOPASSWD: /usr/sbin/rtcwake ^-m no -t [0-9]+\$
$user ALL=(root) NOPASSWD: /usr/bin/systemctl reboot, /usr/bin/systemctl poweroff, /usr/bin/systemctl suspend
$user ALL=(root) NOPASSWD: /usr/sbin/ethtool ^-s [A-Za-z0-9_.-]+ wol [gd]\$
# The VPN: its unit and a copy of its configuration (plain paths of the player's) put in place
# by the scripts that check them, started and stopped.
$user ALL=(root) NOPASSWD: /bin/sh ^$scripts/installOpenVPN.sh $vpn_unit /[A-Za-z0-9/._@+-]+ /[A-Za-z0-9/._@+-]+\$
$user ALL=(root) NOPASSWD: /bin/sh ^$scripts/updateOpenVPN.sh $vpn_unit /[A-Za-z0-9/._@+-]+ /[A-Za-z0-9/._@+-]+\$
$user ALL=(root) NOPASSWD: /usr/bin/systemctl start oblanto-openvpn.service, /usr/bin/systemctl stop oblanto-openvpn.service
EOF
chmod 0440 "$staged"
visudo -c -q -f "$staged"
mv -f "$staged" "$target"
trap - EXIT
