#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ./install as root into throw-away system images (--root) with the
# programs of an existing build tree, as a user and as another local user
# would try it, and checks exit codes, what was written and where, and the
# unit as systemd sees it offline.
#   tests/install/install_test.sh BUILD_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build tree}" && pwd)
skip=77

[[ $(id -u) -eq 0 ]] || { echo "SKIP: needs root"; exit $skip; }
command -v systemctl >/dev/null || { echo "SKIP: no systemctl (the systemd package)"; exit $skip; }
for program in bin/kivimo lib/kivimo/kivimo-network lib/kivimo/kivimo-sensorlog; do
  [[ -x "$build/$program" ]] || { echo "SKIP: $build/$program is not built"; exit $skip; }
done

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
chmod 0755 "$work"
failures=0
unit=kivimo-network.service
out="$work/output"

fail() {
  echo "FAIL: $*"
  sed 's/^/    | /' "$out"
  failures=$((failures + 1))
}

# A fresh system image: root's, with the folders a Debian system has.
new_root() {
  local root
  root=$(mktemp -d -p "$work")
  chmod 0755 "$root"
  mkdir -p "$root/etc/systemd/system" "$root/usr/local" "$root/opt" "$root/home" "$root/tmp"
  chmod 1777 "$root/tmp"
  echo "$root"
}

install_into() {
  local root=$1
  shift
  KIVIMO_INSTALL_BUILD=$build "$source_dir/install" --root "$root" "$@" >"$out" 2>&1
}

listing() { (cd "$1" && find . -printf '%p %u %m %l\n' | sort); }

# Exit code, then nothing written anywhere in the image.
expect_refused() {
  local name=$1 code=$2 root=$3 before
  shift 3
  before=$(listing "$root")
  install_into "$root" "$@"
  local got=$?
  [[ $got -eq $code ]] || fail "$name: exit $got, expected $code"
  [[ "$(listing "$root")" == "$before" ]] || fail "$name: something was written"
  [[ ! -e "$source_dir/rel" ]] || { fail "$name: wrote into the checkout"; rm -rf -- "$source_dir/rel"; }
  [[ -s "$out" ]] || fail "$name: said nothing"
}

# Installed as the prefix says: programs, a manifest of root's, the unit in
# /etc/systemd/system naming the daemon there, enabled as systemd sees it.
expect_installed() {
  local name=$1 root=$2 prefix=$3 file
  [[ -x "$root$prefix/bin/kivimo" && -x "$root$prefix/lib/kivimo/kivimo-network" ]] || fail "$name: programs missing"
  local manifest="$root$prefix/share/kivimo/install-manifest.txt"
  [[ -f "$manifest" && "$(stat -c '%u %a' "$manifest")" == "0 644" ]] || fail "$name: no manifest of root's"
  local listed=() owner mode type path checked=0
  while IFS= read -r file; do listed+=("$root$file"); done <"$manifest"
  # One stat for all: processes are slow on a loaded machine.
  while IFS='|' read -r owner mode type path; do
    checked=$((checked + 1))
    [[ "$type" == "regular file" ]] || fail "$name: $path is a $type"
    [[ "$owner" == 0 && $((8#$mode & 8#022)) -eq 0 ]] || fail "$name: $path is not root's alone"
  done < <(stat -c '%u|%a|%F|%n' -- "${listed[@]}")
  [[ $checked -eq ${#listed[@]} && $checked -gt 5 ]] || fail "$name: files listed but not installed"
  grep -qx "/etc/systemd/system/$unit" "$manifest" || fail "$name: the unit is not in the manifest"
  [[ ! -e "$root$prefix/lib/systemd" ]] || fail "$name: a unit outside systemd's path"
  grep -qx "ExecStart=$prefix/lib/kivimo/kivimo-network" "$root/etc/systemd/system/$unit" \
    || fail "$name: the unit does not name $prefix's daemon"
  grep -qx "Exec=$prefix/bin/kivimo" "$root$prefix/share/applications/io.kivimo.Kivimo.desktop" \
    || fail "$name: the desktop entry does not name $prefix's app"
  [[ "$(systemctl --root="$root" is-enabled "$unit" 2>&1)" == enabled ]] || fail "$name: systemd does not see the unit enabled"
  [[ -z "$(find "$root" -name '.kivimo-install.*')" ]] || fail "$name: temporary files left"
}

# --- Prefixes refused before anything is written ---------------------------

root=$(new_root)
mkdir -p "$root/home/user"
chown nobody: "$root/home/user"
mkdir -m 0775 "$root/opt/shared"
mkdir -m 0755 "$root/tmp/planted"
chown nobody: "$root/tmp/planted"
ln -s ../home/user "$root/opt/to-home"
mkdir -m 0755 "$root/opt/loop"
while read -r code prefix; do
  expect_refused "prefix $prefix" "$code" "$root" --prefix "$prefix"
done <<'EOF'
64 rel/prefix
64 ./usr/local
64 /opt/kivimo/../../etc
64 /opt/with space
64 /opt/with"quote
64 /opt/with'quote
64 /opt/back\slash
64 /opt/new$(id)
64 /
1 /home/user/kivimo
1 /home/user
1 /opt/shared/kivimo
1 /tmp/planted/kivimo
1 /opt/to-home/kivimo
EOF
expect_refused "prefix with a line break" 64 "$root" --prefix $'/opt/a\nb'
expect_refused "root with a space" 64 "$root" --root "$root/with space"
ln -s / "$root/opt/out"
expect_refused "link out of the root" 64 "$root" --prefix /opt/out/kivimo

# The update setup is checked before anything is written.
key=$(head -c 32 /dev/urandom | base64)
while read -r code feed given_key; do
  expect_refused "feed $feed" "$code" "$root" --prefix /opt/kivimo --update-feed "$feed" --update-key "$given_key"
done <<EOF
64 http://updates.example.org/feed.json $key
64 https://updates.example.org/feed.json not-a-key
64 https://updates.example.org/a\"b $key
64 ftp://updates.example.org/feed.json $key
EOF
expect_refused "feed without its key" 64 "$root" --prefix /opt/kivimo --update-feed https://updates.example.org/f
expect_refused "daily checks without a feed" 64 "$root" --prefix /opt/kivimo --update-daily

# --- Installs that work -----------------------------------------------------

for prefix in /usr/local /opt/kivimo /tmp/kivimo; do
  root=$(new_root)
  install_into "$root" --prefix "$prefix" || fail "install to $prefix: exit $?"
  expect_installed "install to $prefix" "$root" "$prefix"
  grep -q "enabled there" "$out" || fail "install to $prefix: says nothing of the unit"
done

# A symlinked prefix is resolved once and used as the real path throughout.
root=$(new_root)
mkdir -m 0755 "$root/opt/real"
ln -s real "$root/opt/linked"
install_into "$root" --prefix /opt/linked || fail "symlinked prefix: exit $?"
expect_installed "symlinked prefix" "$root" /opt/real
[[ -L "$root/opt/linked" ]] || fail "symlinked prefix: the link was replaced"

# Links already inside a prefix of root's are replaced, never written through.
root=$(new_root)
echo victim >"$root/victim"
mkdir -p "$root/usr/local/share/applications"
ln -s ../../../../victim "$root/usr/local/share/applications/io.kivimo.Kivimo.desktop"
ln -s ../../../victim "$root/etc/systemd/system/$unit"
install_into "$root" --prefix /usr/local || fail "planted file links: exit $?"
expect_installed "planted file links" "$root" /usr/local
[[ "$(cat "$root/victim")" == victim ]] || fail "planted file links: written through"
[[ ! -L "$root/etc/systemd/system/$unit" ]] || fail "planted file links: the unit is still a link"

root=$(new_root)
mkdir -m 0755 "$root/elsewhere"
mkdir -p "$root/usr/local/lib"
ln -s ../../../elsewhere "$root/usr/local/lib/kivimo"
expect_refused "planted folder link" 1 "$root" --prefix /usr/local
[[ -z "$(ls -A "$root/elsewhere")" ]] || fail "planted folder link: written through"

# Installing twice: the same files, nothing of the first left over, and the
# running daemon addressed.
root=$(new_root)
install_into "$root" --prefix /opt/kivimo || fail "first install: exit $?"
first=$(listing "$root")
touch "$root/opt/kivimo/lib/kivimo/stale" && echo /opt/kivimo/lib/kivimo/stale >>"$root/opt/kivimo/share/kivimo/install-manifest.txt"
install_into "$root" --prefix /opt/kivimo || fail "second install: exit $?"
expect_installed "second install" "$root" /opt/kivimo
[[ ! -e "$root/opt/kivimo/lib/kivimo/stale" ]] || fail "second install: a file of the first stayed"
[[ "$(listing "$root" | cut -d' ' -f1)" == "$(echo "$first" | cut -d' ' -f1)" ]] || fail "second install: other files"

# --- Uninstall --------------------------------------------------------------

echo mine >"$root/opt/kivimo/share/kivimo/notes.txt"
echo victim >"$root/victim"
echo "/victim" >>"$root/opt/kivimo/share/kivimo/install-manifest.txt"
install_into "$root" --prefix /opt/kivimo --uninstall || fail "uninstall: exit $?"
[[ "$(cat "$root/opt/kivimo/share/kivimo/notes.txt" 2>/dev/null)" == mine ]] || fail "uninstall: a foreign file went"
[[ -e "$root/victim" ]] || fail "uninstall: removed a file outside the install"
[[ ! -e "$root/opt/kivimo/bin/kivimo" && ! -e "$root/opt/kivimo/lib/kivimo" ]] || fail "uninstall: programs stayed"
[[ ! -e "$root/etc/systemd/system/$unit" ]] || fail "uninstall: the unit stayed"
[[ ! -e "$root/opt/kivimo/share/kivimo/install-manifest.txt" ]] || fail "uninstall: the manifest stayed"
[[ "$(systemctl --root="$root" is-enabled "$unit" 2>&1)" != enabled ]] || fail "uninstall: still enabled"

# A manifest someone else could have written is not followed.
root=$(new_root)
install_into "$root" --prefix /opt/kivimo || fail "install for a planted manifest: exit $?"
manifest="$root/opt/kivimo/share/kivimo/install-manifest.txt"
echo "/victim" >"$root/victim"
for how in owner mode link; do
  cp "$manifest" "$work/manifest.kept"
  echo /victim >>"$manifest"
  case $how in
    owner) chown nobody "$manifest" ;;
    mode) chmod 0666 "$manifest" ;;
    link) mv "$manifest" "$root/list" && ln -s ../../../../list "$manifest" ;;
  esac
  expect_refused "manifest planted by $how" 1 "$root" --prefix /opt/kivimo --uninstall
  rm -f "$manifest" "$root/list"
  cp "$work/manifest.kept" "$manifest"
done
[[ -e "$root/victim" && -x "$root/opt/kivimo/bin/kivimo" ]] || fail "planted manifest: files removed"

# An install whose prefix became someone else's is not touched.
chown nobody "$root/opt/kivimo"
expect_refused "uninstall from a prefix of another user's" 1 "$root" --prefix /opt/kivimo --uninstall

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
