#!/bin/sh
# Replaces the installed VPN unit: the same checks as its first installation.
exec /bin/sh "$(dirname "$0")/installOpenVPN.sh" "$@"
