#!/usr/bin/env bash
# Lists and sorts a generated 100,000-entry folder inside a workspace root, where one item in five
# carries the synchronisation service's availability, share and history projections, side by
# side with a bare loop that reads the same facts (getdents64 + statx + llistxattr + lgetxattr of
# each present name). Then the same folder outside any workspace root against the bare
# getdents64 + statx loop, which shows that the attributes cost nothing there. The folder lives on
# a tmpfs: ext4 keeps only about 4 KiB of attributes per inode. Needs root for the mount.
# Usage: bench/workspace_listing.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/tmpfs.sh"
bench_tmpfs workspace-list
python3 - "$mem/dir" <<'PY'
import json, os, sys, random
d = sys.argv[1]
os.makedirs(d)
rnd = random.Random(7)
words = ["Report", "photo", "Notes", "draft", "Übersicht", "invoice", "IMG", "track", "readme", "data"]
exts = [".txt", ".jpg", ".pdf", ".md", ".png", ".zip", ".odt", "", ".tar.gz", ".mp3"]
def compact(value):
    return json.dumps(value, separators=(",", ":")).encode()
def key(seed):
    return [(seed * 31 + i * 7) % 256 for i in range(32)]
record = "2f0c9a4e-5b1d-4c8e-9f3a-7d6e5c4b3a21"
def availability(i):
    return compact({"schema_version": 1, "record_id": record, "current_version": f"v{i % 7 + 1}",
                    "residency": {"state": "resident", "bytes": i % 97},
                    "transfer": {"phase": "idle", "error_truncated": False},
                    "policy": "pinned" if i % 3 == 0 else "automatic", "policy_inherited": False,
                    "replicas": {"state": "known", "reachable": 2, "durable": 1},
                    "freshness": {"metadata_observed_at_ms": 1700000000000 + i,
                                  "local_verified_at_ms": 1700000000000 + i,
                                  "replicas_observed_at_ms": 1700000000000 + i}})
def share(i):
    grant = {"grant_id": f"g{i}", "permission": "Edit", "revoked": False, "expired": False, "used": False,
             "exhausted": False, "status": "active", "redemptions": 0}
    return compact({"schema_version": 1, "record_id": record, "observed_at_ms": 1700000000000 + i, "grants": [
        dict(grant, subject={"kind": "person", "person": key(i)}),
        dict(grant, grant_id=f"l{i}", subject={"kind": "bearer_link"}, permission="View", max_redemptions=5)]})
def history(i):
    def version(vid, parents):
        return {"id": vid, "record_id": record, "parents": parents,
                "actor": {"person": key(i), "device": key(i + 1)}, "timestamp_ms": 1700000000000 + i,
                "metadata_hash": key(i + 2), "provenance": "Edit"}
    return compact({"schema_version": 1, "record_id": record, "total_versions": 2, "versions_truncated": False,
                    "heads": ["v2"], "versions": [version("v2", ["v1"]), version("v1", [])],
                    "conflicts_truncated": False, "conflicts": []})
for i in range(100000):
    name = f"{rnd.choice(words)} {i:06d}{rnd.choice(exts)}"
    path = os.path.join(d, name)
    if i % 50 == 0:
        os.mkdir(path)
    else:
        with open(path, "wb") as f:
            f.write(b"x" * (i % 97))
    if i % 5 == 0:
        os.setxattr(path, "user.vask.availability", availability(i))
        os.setxattr(path, "user.vask.share", share(i))
        os.setxattr(path, "user.vask.history", history(i))
PY
in_roots="$build/bench/bench_workspace_listing"
plain="$build/bench/bench_listing"
# Fifteen pairs, as in listing.sh: single runs vary by a third here.
runs=15
median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
# Every projection must be one the explorer accepts, or the comparison would flatter it.
read -r _ _ count accepted < <("$in_roots" ours "$mem/dir" 1)
if [ "$accepted" != 20000 ] || [ "$count" != 100000 ]; then
  echo "bench list-100k-workspace-vs-bare: failed ($accepted of 20000 projected items accepted, $count entries)" >&2
  exit 1
fi
"$in_roots" bare "$mem/dir" 1 >/dev/null
# Interleaved, so that load from elsewhere on the machine falls on all of them alike.
cold_ours=() cold_bare=() warm_ours=() warm_bare=() out_ours=() out_bare=()
for _ in $(seq $runs); do
  read -r c w _ < <("$in_roots" ours "$mem/dir" 5); cold_ours+=("$c"); warm_ours+=("$w")
  read -r c w _ < <("$in_roots" bare "$mem/dir" 5); cold_bare+=("$c"); warm_bare+=("$w")
  read -r c _ < <("$plain" ours "$mem/dir" 1); out_ours+=("$c")
  read -r c _ < <("$plain" bare "$mem/dir" 1); out_bare+=("$c")
done
m() { printf '%s\n' "$@" | median; }
ours=$(m "${cold_ours[@]}") bare=$(m "${cold_bare[@]}")
ours_warm=$(m "${warm_ours[@]}") bare_warm=$(m "${warm_bare[@]}")
outside=$(m "${out_ours[@]}") outside_bare=$(m "${out_bare[@]}")
awk -v o="$ours" -v p="$bare" 'BEGIN { printf "bench list-100k-workspace-vs-bare: ratio %.2f (ours %.1f ms, getdents64+statx+xattr %.1f ms)\n", o / p, o, p }'
awk -v o="$ours_warm" -v p="$bare_warm" 'BEGIN { printf "bench relist-100k-workspace-vs-bare: ratio %.2f (ours %.1f ms, getdents64+statx+xattr %.1f ms)\n", o / p, o, p }'
awk -v o="$outside" -v p="$outside_bare" 'BEGIN { printf "bench list-100k-outside-roots-vs-bare: ratio %.2f (ours %.1f ms, getdents64+statx %.1f ms)\n", o / p, o, p }'
