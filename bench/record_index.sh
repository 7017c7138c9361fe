#!/usr/bin/env bash
# Walks a record index of 100,000 records in 3,125 cursor pages on one workspace root, step by
# step as the explorer does, side by side with the bare lgetxattr reads of the same manifest and
# pages (no parsing). Prints the whole walk as a ratio to the bare reads, and the time per step.
# The program mounts its own tmpfs (ext4 keeps only about 4 KiB of attributes per inode), so it
# needs root; without it the benchmark says it was skipped.
# Usage: bench/record_index.sh BUILD_DIR
set -euo pipefail
build=$1
out=$("$build/bench/bench_record_index" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null)
if grep -q "skipped" <<<"$out"; then
  echo "$out"
  exit 0
fi
# The median of each benchmark's repetitions, in the unit it was registered with.
median() {
  python3 -c 'import json, sys
runs = json.load(sys.stdin)["benchmarks"]
print(next(r["real_time"] for r in runs if r["name"] == sys.argv[1] + "_median"))' "$1" <<<"$out"
}
step=$(median record_index_step) walk=$(median record_index_walk_100k) bare=$(median bare_lgetxattr_100k)
if [ -z "$step" ] || [ -z "$walk" ] || [ -z "$bare" ]; then
  echo "bench record-index: failed" >&2
  echo "$out" >&2
  exit 1
fi
awk -v o="$walk" -v p="$bare" 'BEGIN { printf "bench record-index-walk-100k-vs-bare-reads: ratio %.2f (ours %.1f ms, lgetxattr only %.1f ms)\n", o / p, o, p }'
awk -v s="$step" 'BEGIN { printf "bench record-index-step: %.1f us per step (one manifest and one page of 32 records)\n", s }'
