#!/bin/sh
# Starts the player's current release: <root>/current/bin/oblanto, root being OBLANTO_INSTALL_ROOT
# or /opt/oblanto. Each start is counted in <root>/start-attempts; the player clears the count
# once a heartbeat was verified. After three starts without one, the release that came before
# (<root>/previous) becomes current again. Lies outside the releases, so no update replaces it.
set -eu

root=${OBLANTO_INSTALL_ROOT:-/opt/oblanto}
count_file="$root/start-attempts"
count=$(cat "$count_file" 2>/dev/null || echo 0)
case "$count" in
  "" | *[!0-9]*) count=0 ;;
esac
if [ "$count" -ge 3 ] && [ -L "$root/previous" ]; then
  echo "oblanto-launch: $count starts without a verified heartbeat, back to $(readlink "$root/previous")" >&2
  ln -sfn "$(readlink "$root/previous")" "$root/.current.next"
  mv -T "$root/.current.next" "$root/current"
  rm -f "$root/previous"
  count=0
fi
echo $((count + 1)) >"$count_file.next"
mv -f "$count_file.next" "$count_file"
exec "$root/current/bin/oblanto" "$@"
