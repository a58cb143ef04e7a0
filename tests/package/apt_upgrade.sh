#!/usr/bin/env bash
# The Debian package, with its manual page and completions in their places,
# a fresh install by apt-get and a real upgrade by `quelmo update`: two
# versions of the package and this machine's libcurl package (repacked) are
# published in a local file repository signed with a throwaway key. Each test
# has an isolated root (its own dpkg database and APT configuration, never the
# machine's own). In one without libcurl, `apt-get install ./quelmo_….deb`
# brings it in, and login reaches a stand-in coordination server over HTTPS,
# trusted through a test certificate authority, with the libcurl installed
# there. In the others the older version is installed, and the installed
# quelmo upgrades itself, as root and as an ordinary user with a stand-in sudo
# (fakeroot) on the search path.
# Usage: apt_upgrade.sh <build directory>; needs root (exits 77 otherwise).
set -euo pipefail
build=$(cd "$1" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "SKIP package: needs root"
  exit 77
fi
for tool in cpack dpkg-scanpackages dpkg-repack gpg fakeroot setpriv openssl socat unshare; do
  command -v "$tool" >/dev/null || { echo "FAIL package: $tool missing (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
devnet_pid=
tls_pid=
trap 'kill $devnet_pid $tls_pid 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "FAIL package: $*"; exit 1; }

# The package as the build makes it, and the same build as an older version.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in $build/CPackConfig.cmake"
older=0.0.1
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/new" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/old" -D CPACK_PACKAGE_VERSION=$older \
  >>"$work/cpack.log" 2>&1) || fail "cpack $older: $(cat "$work/cpack.log")"
new_deb=$work/new/quelmo_${version}_amd64.deb
old_deb=$work/old/quelmo_${older}_amd64.deb
[ -f "$new_deb" ] && [ -f "$old_deb" ] || fail "packages: $(ls "$work/new" "$work/old")"
[ "$(dpkg-deb -f "$new_deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$new_deb" Version)"
contents=$(dpkg-deb -c "$new_deb")
for file in usr/bin/quelmo usr/share/man/man1/quelmo.1.gz usr/share/bash-completion/completions/quelmo \
  usr/share/zsh/vendor-completions/_quelmo usr/share/fish/vendor_completions.d/quelmo.fish; do
  grep -q " \./$file\$" <<<"$contents" || fail "no /$file in the package"
done
# The page man finds is the one the build made.
dpkg-deb --fsys-tarfile "$new_deb" | tar -xO ./usr/share/man/man1/quelmo.1.gz | zcat |
  cmp -s - "$build/docs/quelmo.1" || fail "the packaged manual page is not the built one"
depends=$(dpkg-deb -f "$new_deb" Depends)
case $depends in *libc6*) ;; *) fail "dependencies not computed: '$depends'" ;; esac
# libcurl is loaded at run time, which the library scan cannot see: the
# package names the one that holds libcurl.so.4 here.
curl_package=$(dpkg-query -S '*/libcurl.so.4' | sed -n '1s/[:,].*//p')
[ -n "$curl_package" ] || fail "no package holds libcurl.so.4 on this machine"
grep -qE "(^|, )$curl_package( |,|\$)" <<<"$depends" || fail "no $curl_package in Depends: '$depends'"

# package_names <Depends field>: the names of the packages it lists.
package_names() {
  tr ',|' '\n\n' <<<"$1" | sed 's/^ *//; s/[ (:].*//' | grep -v '^$' | sort -u
}

# The repository, signed by a key that exists only for this run.
repo=$work/repo
mkdir -p "$repo"
cp "$new_deb" "$old_deb" "$repo/"
(cd "$repo" && dpkg-repack "$curl_package" >"$work/repack.log" 2>&1) || fail "dpkg-repack: $(cat "$work/repack.log")"
(cd "$repo" && dpkg-scanpackages --multiversion . /dev/null >Packages 2>/dev/null)
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
  --quick-gen-key "quelmo test repository <test@quelmo.example>" ed25519 sign never
gpg --batch --export >"$work/repo-key.gpg"
{
  echo "Origin: quelmo-test"
  echo "Label: quelmo-test"
  echo "Date: $(date -Ru)"
  echo "SHA256:"
  echo " $(sha256sum "$repo/Packages" | cut -d' ' -f1) $(stat -c %s "$repo/Packages") Packages"
} >"$repo/Release"
gpg --batch --yes --clearsign -o "$repo/InRelease" "$repo/Release"

# new_root <root> <package>...: an isolated root whose dpkg database holds only
# those packages (this machine's records without their own dependencies) and
# whose APT settings name nothing but the test repository.
new_root() {
  local root=$1
  shift
  mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root"/var/lib/apt/lists/partial \
    "$root"/var/cache/apt/archives/partial "$root"/var/log/apt \
    "$root"/etc/apt/{apt.conf.d,sources.list.d,preferences.d,trusted.gpg.d}
  touch "$root/var/lib/dpkg/available"
  local dep
  for dep in "$@"; do
    dpkg-query -s "$dep" 2>/dev/null |
      grep -E '^(Package|Status|Priority|Section|Maintainer|Architecture|Multi-Arch|Version|Description):' ||
      true
    echo
    : >"$root/var/lib/dpkg/info/$dep.list"
  done >"$root/var/lib/dpkg/status"
  cat >"$root/apt.conf" <<CONF
Dir::State "$root/var/lib/apt";
Dir::State::status "$root/var/lib/dpkg/status";
Dir::Cache "$root/var/cache/apt";
Dir::Etc "$root/etc/apt";
Dir::Etc::main "$root/etc/apt/apt.conf";
Dir::Etc::parts "$root/etc/apt/apt.conf.d";
Dir::Etc::sourcelist "$root/etc/apt/sources.list";
Dir::Etc::sourceparts "$root/etc/apt/sources.list.d";
Dir::Etc::preferencesparts "$root/etc/apt/preferences.d";
Dir::Etc::trustedparts "$root/etc/apt/trusted.gpg.d";
Dir::Log "$root/var/log/apt";
DPkg::Options { "--root=$root"; "--admindir=$root/var/lib/dpkg"; "--log=$root/var/log/dpkg.log"; };
APT::Sandbox::User "root";
CONF
  echo "deb [signed-by=$work/repo-key.gpg] file:$repo ./" >"$root/etc/apt/sources.list"
}

# install_older <root>: the older version, installed by dpkg into a root that
# has what it depends on.
install_older() {
  local root=$1
  dpkg --root="$root" --admindir="$root/var/lib/dpkg" --log="$root/var/log/dpkg.log" \
    -i "$old_deb" >"$root/install.log" 2>&1 || fail "installing $older: $(cat "$root/install.log")"
}

# upgrade <root> <user>: the installed quelmo runs `update` in that root.
upgrade() {
  local root=$1 user=$2
  local run=(env -i HOME="$work" PATH="$PATH" APT_CONFIG="$root/apt.conf"
    DPKG_ADMINDIR="$root/var/lib/dpkg" "$root/usr/bin/quelmo" update)
  if [ "$user" != root ]; then
    # The stand-in sudo: fakeroot, which the root below (owned by the user) accepts.
    mkdir -p "$work/sudo-bin"
    printf '#!/bin/sh\n[ "$1" = -- ] && shift\nexec fakeroot -- "$@"\n' >"$work/sudo-bin/sudo"
    chmod 755 "$work/sudo-bin/sudo"
    chown -R "$user" "$root"
    run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
      env -i HOME="$work" PATH="$work/sudo-bin:$PATH" APT_CONFIG="$root/apt.conf"
      DPKG_ADMINDIR="$root/var/lib/dpkg" "$root/usr/bin/quelmo" update)
  fi
  [ "$(DPKG_ADMINDIR="$root/var/lib/dpkg" dpkg-query -W -f='${Version}' quelmo 2>/dev/null)" = "$older" ] ||
    fail "$user: the older version is not what is installed"
  timeout 120 "${run[@]}" >"$root/update.out" 2>"$root/update.err" ||
    fail "$user: quelmo update: $(cat "$root/update.err") $(tail -5 "$root/update.out")"
  head -n 1 "$root/update.out" | grep -qx "Refreshing APT and upgrading Quelmo; quelmod may briefly reconnect." ||
    fail "$user: first line: $(head -n 1 "$root/update.out")"
  tail -n 1 "$root/update.out" | grep -qx "Quelmo update complete." || fail "$user: last line: $(tail -n 1 "$root/update.out")"
  local got
  got=$(DPKG_ADMINDIR="$root/var/lib/dpkg" dpkg-query -W -f='${Status} ${Version}' quelmo 2>/dev/null)
  [ "$got" = "install ok installed $version" ] || fail "$user: after the update dpkg-query reports '$got'"
  # The program in place is the package's, and it runs.
  cmp -s "$root/usr/bin/quelmo" <(dpkg-deb --fsys-tarfile "$new_deb" | tar -xO ./usr/bin/quelmo) ||
    fail "$user: /usr/bin/quelmo is not the new package's"
  "$root/usr/bin/quelmo" version --socket=127.0.0.1:1 >/dev/null || fail "$user: the new binary does not run"
}

# fresh_install <root>: apt-get installs the new package into a root that has
# everything it needs but libcurl, which comes along from the repository; the
# installed program then logs in to the coordination server stand-in over
# HTTPS (a TLS front on loopback with a certificate from a test authority)
# through the libcurl in that root.
fresh_install() {
  local root=$1 apt lib
  # shellcheck disable=SC2046
  new_root "$root" $(package_names "$depends" | grep -vx "$curl_package") \
    $(package_names "$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$curl_package")")
  apt=(apt-get -c "$root/apt.conf" -q -y)
  "${apt[@]}" update >"$root/apt.log" 2>&1 || fail "apt-get update: $(cat "$root/apt.log")"
  "${apt[@]}" install "$new_deb" >>"$root/apt.log" 2>&1 || fail "apt-get install: $(cat "$root/apt.log")"
  local package got
  for package in quelmo "$curl_package"; do
    got=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$got" = "install ok installed" ] || fail "after apt-get install, $package: '$got': $(cat "$root/apt.log")"
  done
  lib=$(dpkg-query --admindir="$root/var/lib/dpkg" -L "$curl_package" | grep -m 1 '/libcurl\.so\.4$')
  [ -n "$lib" ] && [ -e "$root$lib" ] || fail "$curl_package installed no libcurl.so.4 in the root"

  # The test authority and the server's certificate, for 127.0.0.1.
  local tls=$work/tls
  mkdir "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=quelmo test CA" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" >"$tls/log" 2>&1 || fail "test CA: $(cat "$tls/log")"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$tls/server.key" -out "$tls/server.csr" >"$tls/log" 2>&1 || fail "server key: $(cat "$tls/log")"
  printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$tls/ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
    -extfile "$tls/ext" -out "$tls/server.pem" >"$tls/log" 2>&1 || fail "server certificate: $(cat "$tls/log")"

  # The stand-in, with a TLS front on a free loopback port.
  # shellcheck source=../../testing/start_devnet.sh
  . "$(dirname "$0")/../../testing/start_devnet.sh"
  start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" || fail "no stand-in"
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  socat "OPENSSL-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork,cert=$tls/server.pem,key=$tls/server.key,verify=0" \
    "TCP:${control#http://}" 2>"$work/socat.err" &
  tls_pid=$!
  for _ in $(seq 50); do
    [ -n "$(ss -Hltn "sport = :$port")" ] && break
    sleep 0.1
  done
  [ -n "$(ss -Hltn "sport = :$port")" ] || fail "the TLS front did not listen: $(cat "$work/socat.err")"

  # login <state dir> [trust anchor]: the installed program, with the root's
  # libraries first on the search path; the anchor, when given, stands in for
  # the system's bundle of authorities (in a mount namespace of its own).
  login() {
    local run=(env -i HOME="$work" PATH="$PATH" LD_LIBRARY_PATH="$root$(dirname "$lib")" LD_DEBUG=libs
      "$root/usr/bin/quelmo" login --control-url="https://127.0.0.1:$port" --register --username=alice
      --password=pw-package-1 --statedir="$1")
    if [ -n "${2:-}" ]; then
      unshare --mount sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' "$2" "${run[@]}"
    else
      "${run[@]}"
    fi
  }
  # Without the test authority the server is not trusted.
  if login "$work/state-untrusted" >"$work/login.out" 2>"$work/login.err"; then
    fail "login trusted a certificate of an unknown authority: $(cat "$work/login.out")"
  fi
  grep -qi "certificate" "$work/login.err" || fail "untrusted login: $(grep -v '^ *[0-9]*:' "$work/login.err")"
  login "$work/state" "$tls/ca.pem" >"$work/login.out" 2>"$work/login.err" ||
    fail "login over HTTPS: $(grep -v '^ *[0-9]*:' "$work/login.err")"
  grep -qx "quelmo: logged in to https://127.0.0.1:$port as alice" "$work/login.out" ||
    fail "login over HTTPS: $(cat "$work/login.out")"
  grep -qF "calling init: $root$lib" "$work/login.err" ||
    fail "login did not load the root's libcurl: $(grep libcurl "$work/login.err" | head -n 3)"
  kill "$tls_pid" "$devnet_pid" 2>/dev/null || true
}

before=$(md5sum /var/lib/dpkg/status)
fresh_install "$work/root-fresh"
# shellcheck disable=SC2046  # one package name a word
new_root "$work/root-admin" $(package_names "$depends")
install_older "$work/root-admin"
upgrade "$work/root-admin" root
if id nobody >/dev/null 2>&1; then
  # shellcheck disable=SC2046
  new_root "$work/root-user" $(package_names "$depends")
  install_older "$work/root-user"
  upgrade "$work/root-user" nobody
  grep -q "install" "$work/root-user/var/log/dpkg.log" || fail "nobody: dpkg did not log the upgrade in its root"
fi
[ "$(md5sum /var/lib/dpkg/status)" = "$before" ] || fail "the machine's own dpkg database changed"
echo "PASS package: apt-get installed $version with $curl_package, login over HTTPS; $older upgraded to $version by quelmo update"
