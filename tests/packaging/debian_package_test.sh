#!/usr/bin/env bash
# Makes the Debian package from the build tree and checks it as a machine would take it:
# - its control data and files (dpkg-deb), lintian without errors;
# - installed into a scratch root with dpkg --root (maintainer scripts included), removed, purged;
# - the program stripped, its debug information under its build id;
# - the libraries the program and its plugins (web engine and its public suffix list, sound decoder, sound tags, archive reader, geocoder) load, its Qt platform plugin and the QML
#   modules its views import all come from packages that apt would install with it on a machine without any package
#   (apt's own resolver, simulated against an empty package database and this machine's lists);
# - the user unit passes systemd-analyze verify against the installed tree.
set -euo pipefail
build="$1"
version="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not make the package"; }
deb="$work/out/oblanto_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $deb"; }

# Control data.
dpkg-deb --info "$deb" >"$work/info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = oblanto ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
depends=$(field Depends)
for needed in libc6 libqt6core6 libqt6gui6 libqt6quick6 libqt6multimedia6 libxss1 libxext6 libx11-6 \
              libqt6webenginecore6 libqt6webenginequick6 libavformat59 libavcodec59 \
              qt6-qpa-plugins qml6-module-qtquick qml6-module-qtmultimedia \
              libqt6svg6 qt6-image-formats-plugins vlc-plugin-base libqt6webenginecore6-bin \
              gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postrm' || fail "no postrm"

# Files.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/oblanto /usr/lib/oblanto/liboblanto_web_engine.so /usr/lib/oblanto/liboblanto_sound_decoder.so /usr/lib/oblanto/liboblanto_sound_tags.so /usr/lib/oblanto/liboblanto_archive_reader.so /usr/lib/oblanto/liboblanto_geocoder.so /usr/lib/oblanto/liboblanto_public_suffixes.so /usr/lib/systemd/user/oblanto.service /usr/lib/systemd/user/oblanto-session.target \
            /usr/lib/oblanto/oblanto-openvpn-check /usr/lib/oblanto/oblanto-jq /usr/share/oblanto/scripts/installOpenVPN.sh \
            /usr/share/oblanto/scripts/updateSudoers.sh /usr/share/oblanto/scripts/updateProxy.sh \
            /usr/share/oblanto/kiosk/xinitrc /usr/share/oblanto/DefaultContent/welcome/index.xml \
            /usr/share/oblanto/DefaultContent/welcome/media/film.mp4 /usr/share/doc/oblanto/copyright \
            /usr/share/doc/oblanto/changelog.gz /usr/share/doc/oblanto/README.md \
            /usr/share/doc/oblanto/examples/settings.json /usr/share/doc/oblanto/examples/managed.json \
            /usr/share/man/man1/oblanto.1.gz; do
  grep -qx "$file" "$work/files" || fail "the package lacks $file"
done
if grep -Ev '^/usr(/|$)|^/$' "$work/files" | grep -q .; then fail "files outside /usr: $(grep -Ev '^/usr(/|$)|^/$' "$work/files")"; fi
if dpkg-deb --contents "$deb" | awk '{print $2}' | grep -vqx 'root/root'; then fail "files not owned by root"; fi

# Lintian: no errors (its warnings are printed). Its temporary files go in the work folder: it
# leaves the index of the package's ELF files behind.
mkdir "$work/lintian-tmp"
TMPDIR="$work/lintian-tmp" lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian" \
  || fail "lintian found errors"
! grep -q 'script-not-executable' "$work/lintian" || fail "scripts installed without their executable bit"

# Installed with dpkg into a scratch root, scripts run; then removed and purged.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
: >"$root/var/lib/dpkg/status"
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="fakeroot"
dpkg_root() { $as_root dpkg --root="$root" --log="$work/dpkg.log" --force-script-chrootless --force-depends "$@"; }
dpkg_root --install "$deb" >"$work/dpkg-install" 2>&1 || { cat "$work/dpkg-install"; fail "dpkg --install into a scratch root"; }
dpkg --root="$root" --status oblanto | grep -q '^Status: install ok installed' || fail "not installed in the scratch root"
[ -x "$root/usr/bin/oblanto" ] || fail "no program in the scratch root"
"$root/usr/bin/oblanto" --version | grep -qx "oblanto $version" || fail "the installed program's version"
# The program is stripped; its debug information, which names a crash report's frames, is where
# the debuggers and libdw look for it by the program's build id.
id=$(readelf --notes "$root/usr/bin/oblanto" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -n "$id" ] || fail "the installed program has no build id"
! readelf -S "$root/usr/bin/oblanto" | grep -q '\.debug_info' || fail "the installed program is not stripped"
debug="$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
[ -f "$debug" ] || fail "no debug information of the program at ${debug#"$root"}"
readelf -S "$debug" >"$work/debug-sections"
grep -q '\.debug_info' "$work/debug-sections" && grep -q '\.debug_line' "$work/debug-sections" \
  || fail "the program's debug information has no functions or lines"
# The VPN install script finds the configuration check where the package put it, and it runs.
check="$root/usr/share/oblanto/scripts/../../../lib/oblanto/oblanto-openvpn-check"
[ -x "$check" ] || fail "no VPN configuration check beside the install script"
mkdir -p "$work/vpn" && printf 'dev tun\nup /bin/sh\n' >"$work/vpn/c.ovpn"
if "$check" "$work/vpn" c.ovpn 2>/dev/null; then fail "the installed VPN check accepted an up script"; fi

# Every library the installed program loads, its plugins' too, with the plugins and QML modules Qt
# loads by name.
ldd "$root/usr/bin/oblanto" "$root"/usr/lib/oblanto/*.so >"$work/ldd"
if grep -q 'not found' "$work/ldd"; then grep 'not found' "$work/ldd"; fail "libraries missing"; fi
awk '/=> \// {print $3}' "$work/ldd" >"$work/loaded"
qt=/usr/lib/x86_64-linux-gnu/qt6
echo "$qt/plugins/platforms/libqxcb.so" >>"$work/loaded"
for module in $(grep -rhoE '^import [A-Za-z0-9.]+' "$OBLANTO_SOURCE_DIR/qml" | awk '{print $2}' | grep -v '^Oblanto' | sort -u); do
  echo "$qt/qml/${module//.//}/qmldir" >>"$work/loaded"
done
# One query for all of them: each file by the name it was loaded by and by the file it leads to.
while read -r file; do printf '%s\n%s\n' "$file" "$(readlink -f "$file")"; done <"$work/loaded" >"$work/asked"
xargs -d '\n' dpkg -S <"$work/asked" 2>/dev/null >"$work/owners" || true
: >"$work/needed-packages"
while read -r file; do
  real=$(readlink -f "$file")
  owner=$(awk -v a="$file" -v b="$real" -F': ' '$2 == a || $2 == b {print $1; exit}' "$work/owners")
  [ -n "$owner" ] || fail "no package holds $file"
  echo "${owner%%:*}" | tr ',' '\n' | sed 's/^ *//' >>"$work/needed-packages"
done <"$work/loaded"
sort -u -o "$work/needed-packages" "$work/needed-packages"

# What apt installs with the package on a machine with no package at all.
if ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
  : >"$work/empty-status"
  apt-get --simulate --no-install-recommends -o Dir::State::status="$work/empty-status" -o Debug::NoLocking=1 \
    install "$deb" >"$work/apt" 2>&1 || { tail -n 30 "$work/apt"; fail "apt cannot install the package on an empty machine"; }
  awk '/^Inst / {print $2}' "$work/apt" | sed 's/:.*//' | sort -u >"$work/pulled"
  grep -qx oblanto "$work/pulled" || fail "apt would not install oblanto"
  missing=$(comm -23 "$work/needed-packages" "$work/pulled")
  [ -z "$missing" ] || fail "apt would not install what the player loads: $missing"
  closure="apt pulls in $(wc -l <"$work/pulled") packages, among them all $(wc -l <"$work/needed-packages") the player loads from"
else
  closure="no apt package lists on this machine: the install closure was not resolved"
fi

# The user units against the installed tree: the user manager's checks, with the program and its
# manual page found where the unit's bare "oblanto" and man: link look (a private /usr/local/bin).
export XDG_RUNTIME_DIR="$work/run" MANPATH="$root/usr/share/man"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
units=("$root/usr/lib/systemd/user/oblanto.service" "$root/usr/lib/systemd/user/oblanto-session.target")
if unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private sh -c 'mount -t tmpfs oblanto-bin /usr/local/bin && ln -s "$1/usr/bin/oblanto" /usr/local/bin/oblanto &&
    shift && exec systemd-analyze --user verify "$@"' sh "$root" "${units[@]}" >"$work/verify" 2>&1 \
    || { cat "$work/verify"; fail "systemd-analyze verify"; }
  verified="the units verify"
else
  # Without a private mount namespace: the unit as it is, only the program's path made absolute.
  sed "s|^ExecStart=oblanto|ExecStart=$root/usr/bin/oblanto|" "${units[0]}" >"$work/oblanto.service"
  systemd-analyze --user verify "$work/oblanto.service" "${units[1]}" >"$work/verify" 2>&1 \
    || { cat "$work/verify"; fail "systemd-analyze verify"; }
  verified="the units verify (program path made absolute: no private mount namespace)"
fi
if grep -q . "$work/verify"; then cat "$work/verify"; fail "systemd-analyze verify complained"; fi

dpkg_root --remove oblanto >"$work/dpkg-remove" 2>&1 || { cat "$work/dpkg-remove"; fail "dpkg --remove"; }
[ ! -e "$root/usr/bin/oblanto" ] || fail "the program stayed after removal"
dpkg_root --purge oblanto >"$work/dpkg-purge" 2>&1 || { cat "$work/dpkg-purge"; fail "dpkg --purge"; }
if dpkg --root="$root" --status oblanto >/dev/null 2>&1; then fail "still known after purge"; fi

echo "$(basename "$deb"): $(wc -l <"$work/files") paths, lintian $(grep -c '^W:' "$work/lintian" || true) warnings, no errors;"
echo "installed, removed and purged in a scratch root; $closure; $verified"
