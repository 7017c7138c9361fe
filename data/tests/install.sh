#!/usr/bin/env bash
# Installs the build into a staging folder as a package build does (DESTDIR, prefix /usr) and
# checks that exactly the program and its desktop files land where the desktop looks for them,
# and that the D-Bus service file starts the installed program whatever the prefix.
set -euo pipefail

cmake=${1:?usage: install.sh CMAKE BUILD_DIR}
build=${2:?usage: install.sh CMAKE BUILD_DIR}
id=so.vask.file-explorer
fail() {
  echo "install: $*" >&2
  exit 1
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Installs with `prefix` into a fresh staging folder; prints the installed files.
install_to() {
  local prefix=$1
  rm -rf "$stage/root"
  mkdir "$stage/root"
  local log
  log=$(DESTDIR="$stage/root" "$cmake" --install "$build" --prefix "$prefix" 2>&1) || fail "cmake --install failed: $log"
  (cd "$stage/root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

expected=$(LC_ALL=C sort <<EOF_LIST
usr/bin/file-explorer
usr/bin/vask-accounts
usr/libexec/vask-files/vask-preview-helper
usr/share/applications/$id.desktop
usr/share/metainfo/$id.metainfo.xml
usr/share/dbus-1/services/$id.service
usr/share/gnome-shell/search-providers/$id.search-provider.ini
usr/share/icons/hicolor/scalable/apps/$id.svg
EOF_LIST
)
actual=$(install_to /usr)
if [ "$actual" != "$expected" ]; then
  diff -u <(echo "$expected") <(echo "$actual") >&2 || true
  fail "installed files differ from the expected list (- expected, + installed)"
fi

root=$stage/root/usr
[ -x "$root/bin/file-explorer" ] || fail "bin/file-explorer is not executable"
service=$root/share/dbus-1/services/$id.service
grep -qx "Name=$id" "$service" || fail "service file does not name $id"
grep -qx "Exec=/usr/bin/file-explorer" "$service" || fail "service Exec is not /usr/bin/file-explorer: $(grep Exec= "$service")"
for data in applications/$id.desktop metainfo/$id.metainfo.xml; do
  src=$(dirname "$0")/../$(basename "$data")
  cmp -s "$src" "$root/share/$data" || fail "share/$data differs from its source"
done

# Another prefix moves the program, and the service file follows it.
install_to /opt/files >/dev/null
grep -qx "Exec=/opt/files/bin/file-explorer" "$stage/root/opt/files/share/dbus-1/services/$id.service" ||
  fail "service Exec does not follow the prefix /opt/files"
[ -x "$stage/root/opt/files/bin/file-explorer" ] || fail "no program under the prefix /opt/files"

echo "install: program and desktop files installed under /usr and /opt/files"
