#!/usr/bin/env bash
# Checks the desktop integration files with the freedesktop validators, and that the names tying
# them together (desktop file, bus name, icon, search provider) agree.
set -euo pipefail

data=${1:?usage: validate.sh DATA_DIR}
id=so.vask.file-explorer
fail() {
  echo "validate: $*" >&2
  exit 1
}

for tool in desktop-file-validate appstreamcli python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

# desktop-file-validate fails only on errors; its warnings are treated as failures too, its hints
# (such as more than one main category) are not.
report=$(desktop-file-validate "$data/$id.desktop" 2>&1) || fail "desktop file: $report"
[ -n "$report" ] && echo "$report"
if grep -E ": (error|warning):" <<<"$report" >/dev/null; then
  fail "desktop file has warnings"
fi

appstreamcli validate --no-net "$data/$id.metainfo.xml" || fail "metainfo is not valid"

python3 - "$data" "$id" <<'PY' || fail "desktop files disagree"
import configparser, sys, xml.etree.ElementTree as ET

data, app_id = sys.argv[1], sys.argv[2]

def group(path, name):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser[name]

def expect(what, actual, wanted):
    if actual != wanted:
        sys.exit(f"{what}: {actual!r}, expected {wanted!r}")

entry = group(f"{data}/{app_id}.desktop", "Desktop Entry")
expect("desktop Icon", entry["Icon"], app_id)
expect("desktop DBusActivatable", entry["DBusActivatable"], "true")

service = group(f"{data}/{app_id}.service.in", "D-BUS Service")
expect("service Name", service["Name"], app_id)
expect("service Exec", service["Exec"], "@bindir@/file-explorer")

provider = group(f"{data}/{app_id}.search-provider.ini", "Shell Search Provider")
expect("provider DesktopId", provider["DesktopId"], f"{app_id}.desktop")
expect("provider BusName", provider["BusName"], app_id)
expect("provider ObjectPath", provider["ObjectPath"], "/so/vask/file_explorer/SearchProvider")
expect("provider Version", provider["Version"], "2")

svg = ET.parse(f"{data}/{app_id}.svg").getroot()
expect("icon root", svg.tag, "{http://www.w3.org/2000/svg}svg")
expect("icon viewBox", svg.get("viewBox"), "0 0 128 128")

component = ET.parse(f"{data}/{app_id}.metainfo.xml").getroot()
expect("metainfo id", component.findtext("id"), app_id)
expect("metainfo launchable", component.findtext("launchable"), f"{app_id}.desktop")
expect("metainfo binary", component.findtext("provides/binary"), "file-explorer")
PY

echo "validate: desktop file, metainfo, service, search provider and icon are consistent"
