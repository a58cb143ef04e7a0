#!/usr/bin/env bash
# The Debian package, with its manual page and completions in their places,
# and a real upgrade by `quelmo update`: two versions of the package are
# published in a local file repository signed with a throwaway key; the older
# one is installed into an isolated root (its own dpkg database and APT
# configuration, never the machine's own), and the installed quelmo upgrades
# itself there, as root and as an ordinary user with a stand-in sudo
# (fakeroot) on the search path.
# Usage: apt_upgrade.sh <build directory>; needs root (exits 77 otherwise).
set -euo pipefail
build=$(cd "$1" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "SKIP package: needs root"
  exit 77
fi
for tool in cpack dpkg-scanpackages gpg fakeroot setpriv; do
  command -v "$tool" >/dev/null || { echo "FAIL package: $tool missing (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

# The repository, signed by a key that exists only for this run.
repo=$work/repo
mkdir -p "$repo"
cp "$new_deb" "$old_deb" "$repo/"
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

# An isolated root: a dpkg database holding only what the package depends on
# (copied from this machine's records) and APT settings that name nothing else.
new_root() {
  local root=$1
  mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root"/var/lib/apt/lists/partial \
    "$root"/var/cache/apt/archives/partial "$root"/var/log/apt \
    "$root"/etc/apt/{apt.conf.d,sources.list.d,preferences.d,trusted.gpg.d}
  touch "$root/var/lib/dpkg/available"
  local dep
  for dep in $(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (:].*//' | sort -u); do
    [ -n "$dep" ] || continue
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

before=$(md5sum /var/lib/dpkg/status)
new_root "$work/root-admin"
upgrade "$work/root-admin" root
if id nobody >/dev/null 2>&1; then
  new_root "$work/root-user"
  upgrade "$work/root-user" nobody
  grep -q "install" "$work/root-user/var/log/dpkg.log" || fail "nobody: dpkg did not log the upgrade in its root"
fi
[ "$(md5sum /var/lib/dpkg/status)" = "$before" ] || fail "the machine's own dpkg database changed"
echo "PASS package: $older upgraded to $version by quelmo update"
