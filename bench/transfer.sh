#!/usr/bin/env bash
# Copies one 1 GiB file and a tree of 20,000 small files (about 200 MB) side by side with cp:
# within ext4, ext4 -> tmpfs and tmpfs -> ext4. Each timed copy ends with a sync of the
# destination's file system, for both tools. Needs root for the tmpfs mount.
# Usage: bench/transfer.sh BUILD_DIR
set -euo pipefail
build=$1
bin="$build/bench/bench_copy"
. "$(dirname "$0")/tmpfs.sh"
bench_tmpfs transfer
make_data() {
  head -c 1073741824 /dev/urandom > "$1/big.bin"
  python3 - "$1/tree" <<'PY'
import os, sys
root = sys.argv[1]
data = os.urandom(10240)
for i in range(20000):
    d = os.path.join(root, f"d{i // 500:03d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:05d}.txt"), "wb") as f:
        f.write(data)
PY
}
mkdir -p "$work/src" "$mem/src"
make_data "$work/src"
make_data "$mem/src"

runs=3
median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
time_cp() { # SOURCE DEST
  local start end
  start=$(date +%s%N)
  cp -r --reflink=never "$1" "$2/"
  sync -f "$2"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e6 }'
}
# Times our copy (as the window runs it: on the operation queue, reporting its progress) against a
# peer, interleaved: cp, or "direct", the engine called directly on its own thread, against which
# the queue and its progress reports must cost nothing measurable.
compare() { # NAME SOURCE DEST_ROOT [direct]
  local name=$1 source=$2 dest_root=$3 peer_name=${4:-cp} ours=() peer=()
  for _ in $(seq $runs); do
    for side in ours peer; do
      rm -rf "$dest_root/out"; mkdir -p "$dest_root/out"; sync
      if [ "$side" = ours ]; then
        ours+=("$("$bin" "$source" "$dest_root/out")")
      elif [ "$peer_name" = direct ]; then
        peer+=("$("$bin" --direct "$source" "$dest_root/out")")
      else
        peer+=("$(time_cp "$source" "$dest_root/out")")
      fi
    done
  done
  rm -rf "$dest_root/out"
  local o p ours_name=ours
  [ "$peer_name" = direct ] && ours_name=queued
  o=$(printf '%s\n' "${ours[@]}" | median)
  p=$(printf '%s\n' "${peer[@]}" | median)
  # Ratio: our time over the peer's, as on every bench line, so below 1 means faster than the peer.
  awk -v n="$name" -v a="$ours_name" -v o="$o" -v b="$peer_name" -v p="$p" \
    'BEGIN { printf "bench %s: ratio %.2f (%s %.0f ms, %s %.0f ms)\n", n, o / p, a, o, b, p }'
}
compare copy-1gib-ext4-queued-vs-direct "$work/src/big.bin" "$work" direct
compare copy-tree-ext4-queued-vs-direct "$work/src/tree" "$work" direct
compare copy-1gib-ext4 "$work/src/big.bin" "$work"
compare copy-tree-ext4 "$work/src/tree" "$work"
compare copy-1gib-ext4-to-tmpfs "$work/src/big.bin" "$mem"
compare copy-tree-ext4-to-tmpfs "$work/src/tree" "$mem"
compare copy-1gib-tmpfs-to-ext4 "$mem/src/big.bin" "$work"
compare copy-tree-tmpfs-to-ext4 "$mem/src/tree" "$work"
