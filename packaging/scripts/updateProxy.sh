#!/bin/sh
# Puts the management server's proxy in force for the machine's software, one change a run:
#   updateProxy.sh web-proxy <host> <port>           the proxy of http
#   updateProxy.sh secure-web-proxy <host> <port>    the proxy of https
#   updateProxy.sh bypass-domains <entry>...         the hosts and domains that go direct
#   updateProxy.sh web-proxy-off | secure-web-proxy-off
#   updateProxy.sh credential <marker> <account> <comment> <protocol> <server> <port> <authentication> [<label>]
# The proxies go to the system environment (/etc/environment, which pam_env gives every login,
# cron job and sudo) and to apt's configuration (apt's timers have no login environment). Every
# user reads both, so neither carries a credential. A credential is an item of root's own store,
# /etc/oblanto/proxy-credentials: a folder only root may enter, one file of mode 0600 per item.
# Its password comes on standard input, on the line after the line <marker>; what comes before
# the marker was meant for sudo. An item with the same account, server, port, protocol and
# authentication is never replaced: the run then ends with status 3.
# The player runs it through sudo with the task's password; every value is checked again here:
# root's files take no control character, a host (a proxy, an item's server) is a host name or
# address of at most 253 bytes, a bypass entry as long at most, and a port lies between 1 and
# 65535 (an item of no server may have port 0).
set -eu
# Bytes are characters, and the classes below are ASCII's.
LC_ALL=C
export LC_ALL

fail() {
  echo "updateProxy: $*" >&2
  exit 1
}

# Through sudo the machine's own files. Root running it itself (a test) names a root of its own,
# so that no test run ever changes this machine's settings.
if [ -n "${SUDO_USER:-}" ]; then
  root=
elif [ "$(id -u)" -eq 0 ] && [ -n "${OBLANTO_PROXY_ROOT:-}" ]; then
  root=$OBLANTO_PROXY_ROOT
else
  fail "run it through sudo"
fi
environment=$root/etc/environment
apt=$root/etc/apt/apt.conf.d/80oblanto-proxy
store=$root/etc/oblanto/proxy-credentials

# A host name (labels of letters, digits and hyphens, none at either end of a label, of at most 63
# bytes), an IPv4 address, or an IPv6 address (hexadecimal digits and colons, an IPv4 tail).
host_ok() {
  [ -n "$1" ] && [ ${#1} -le 253 ] || return 1
  case "$1" in
    *:*:*)
      case "$1" in *[!0-9A-Fa-f:.]*) return 1 ;; esac
      return 0
      ;;
    *[!A-Za-z0-9.-]* | .* | *. | *..*) return 1 ;;
  esac
  # sh has no local variables: these names are the function's own.
  host_rest=$1
  while [ -n "$host_rest" ]; do
    host_label=${host_rest%%.*}
    [ ${#host_label} -le 63 ] || return 1
    case "$host_label" in -* | *-) return 1 ;; esac
    case "$host_rest" in *.*) host_rest=${host_rest#*.} ;; *) host_rest= ;; esac
  done
}
# No byte below a blank and no DEL: a line break would start another line of a file.
text_ok() {
  case "$1" in *[[:cntrl:]]*) return 1 ;; esac
}
port_ok() {
  case "$1" in
    "" | *[!0-9]* | 0?*) return 1 ;;
  esac
  [ "$1" -ge "$2" ] && [ "$1" -le 65535 ]
}
# A bypass entry: letters, digits, hyphens, dots, colons and the wildcard (a host, a domain with
# "*." or "." for its subdomains, an address, a host with its port, or "*" for every host), of at
# most 253 bytes as a host is.
entry_ok() {
  [ ${#1} -le 253 ] || return 1
  case "$1" in
    "" | *[!A-Za-z0-9.:*-]*) return 1 ;;
  esac
}

# The proxy's address as clients take it; an IPv6 address in brackets.
proxy_url() {
  case "$1" in
    *:*) printf 'http://[%s]:%s/' "$1" "$2" ;;
    *) printf 'http://%s:%s/' "$1" "$2" ;;
  esac
}

# The file $1 without its lines that match the pattern $2, followed by the lines on standard
# input; the file is replaced whole (nobody reads half of it), mode 0644. A file left empty goes
# when $3 is "drop-empty".
replace_lines() {
  file=$1
  pattern=$2
  mkdir -p "$(dirname "$file")"
  staged=$(mktemp "$file.XXXXXX")
  trap 'rm -f "$staged"' EXIT
  if [ -f "$file" ]; then grep -Ev "$pattern" "$file" >"$staged" || [ $? -eq 1 ] || fail "cannot read $file"; fi
  cat >>"$staged"
  chmod 0644 "$staged"
  if [ "${3:-}" = drop-empty ] && [ ! -s "$staged" ]; then
    rm -f "$staged" "$file"
  else
    mv -f "$staged" "$file"
  fi
  trap - EXIT
}

[ $# -ge 1 ] || fail "usage: updateProxy.sh <change> <values>..."
change=$1
shift
case "$change" in
  web-proxy | secure-web-proxy)
    [ $# -eq 2 ] || fail "usage: updateProxy.sh $change <host> <port>"
    host_ok "$1" || fail "the host is not a host name or address of at most 253 bytes"
    port_ok "$2" 1 || fail "\"$2\" is not a port"
    url=$(proxy_url "$1" "$2")
    if [ "$change" = web-proxy ]; then lower=http_proxy upper=HTTP_PROXY scheme=http; else
      lower=https_proxy upper=HTTPS_PROXY scheme=https
    fi
    printf '%s="%s"\n%s="%s"\n' "$lower" "$url" "$upper" "$url" | replace_lines "$environment" "^($lower|$upper)="
    printf 'Acquire::%s::Proxy "%s";\n' "$scheme" "$url" | replace_lines "$apt" "^Acquire::$scheme::Proxy "
    ;;
  web-proxy-off | secure-web-proxy-off)
    [ $# -eq 0 ] || fail "usage: updateProxy.sh $change"
    if [ "$change" = web-proxy-off ]; then lower=http_proxy upper=HTTP_PROXY scheme=http; else
      lower=https_proxy upper=HTTPS_PROXY scheme=https
    fi
    replace_lines "$environment" "^($lower|$upper)=" </dev/null
    replace_lines "$apt" "^Acquire::$scheme::Proxy " drop-empty </dev/null
    ;;
  bypass-domains)
    [ $# -ge 1 ] || fail "usage: updateProxy.sh bypass-domains <entry>..."
    # This machine's own services never go through the proxy, as for the player's own programs.
    list=localhost,127.0.0.1,::1
    for entry in "$@"; do
      entry_ok "$entry" || fail "\"$entry\" is not a host or domain"
      list=$list,$entry
    done
    printf 'no_proxy="%s"\nNO_PROXY="%s"\n' "$list" "$list" | replace_lines "$environment" "^(no_proxy|NO_PROXY)="
    ;;
  credential)
    [ $# -eq 7 ] || [ $# -eq 8 ] ||
      fail "usage: updateProxy.sh credential <marker> <account> <comment> <protocol> <server> <port> <authentication> [<label>]"
    marker=$1 account=$2 comment=$3 protocol=$4 server=$5 port=$6 authentication=$7 label=${8:-}
    for value in "$@"; do
      text_ok "$value" || fail "a value holds a control character"
    done
    [ -n "$marker" ] && [ -n "$account" ] || fail "no marker or no account"
    case "$comment" in tarvish_proxy | default) ;; *) fail "\"$comment\" is no item's comment" ;; esac
    case "$protocol" in http | htsx) ;; *) fail "\"$protocol\" is no protocol" ;; esac
    case "$authentication" in none | http) ;; *) fail "\"$authentication\" is no authentication" ;; esac
    # An item of no server: credentials without a proxy host, whose port the player does not check.
    if [ -z "$server" ]; then
      port_ok "$port" 0 || fail "\"$port\" is not a port"
    else
      host_ok "$server" || fail "the server is not a host name or address of at most 253 bytes"
      port_ok "$port" 1 || fail "\"$port\" is not a port"
    fi
    found=
    while IFS= read -r line; do
      if [ "$line" = "$marker" ]; then
        found=1
        break
      fi
    done
    [ -n "$found" ] || fail "no password given"
    IFS= read -r password || fail "no password given"
    [ -n "$password" ] || fail "no password given"
    umask 077
    mkdir -p "$store"
    [ "$(stat -c '%u' "$store")" = 0 ] && [ ! -L "$store" ] || fail "$store is not root's"
    chmod 0700 "$store"
    # One file an item, named by what makes the item: the same item again finds its file.
    key=$(printf '%s\n' "$account" "$server" "$port" "$protocol" "$authentication" | sha256sum | cut -d ' ' -f 1)
    if [ -e "$store/$key" ]; then
      echo "updateProxy: the $comment item for $protocol exists, it is not replaced" >&2
      exit 3
    fi
    staged=$(mktemp "$store/.new.XXXXXX")
    trap 'rm -f "$staged"' EXIT
    # printf is the shell's own: the password is on no command line.
    printf 'account=%s\ncomment=%s\nprotocol=%s\nserver=%s\nport=%s\nauthentication=%s\nlabel=%s\npassword=%s\n' \
      "$account" "$comment" "$protocol" "$server" "$port" "$authentication" "$label" "$password" >"$staged"
    chmod 0600 "$staged"
    # A link never replaces a file: of two runs at once, one adds the item.
    if ! ln "$staged" "$store/$key" 2>/dev/null; then
      echo "updateProxy: the $comment item for $protocol exists, it is not replaced" >&2
      exit 3
    fi
    ;;
  *) fail "\"$change\" is no change of the proxy" ;;
esac
