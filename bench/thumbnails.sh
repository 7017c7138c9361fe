#!/usr/bin/env bash
# Makes 256-pixel previews of 500 generated 4000×3000 JPEGs (about 2 MB each) side by side with
# vipsthumbnail, cold: every run starts with an empty preview cache, while the JPEGs themselves
# are read once beforehand so that both see them in the page cache. Both write PNGs and use the
# same number of workers: the service's default (one per core, at most 4) against as many
# single-threaded vipsthumbnail processes. Usage: bench/thumbnails.sh BUILD_DIR
set -euo pipefail
build=$1
bin="$(cd "$build" && pwd)/bench/bench_thumbnails"
if ! command -v vipsthumbnail >/dev/null; then
  echo "bench thumbnails: skipped (vipsthumbnail is not installed)"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/var/tmp}/files-bench-thumbs.XXXXXX")
trap 'rm -rf "$work"' EXIT
count=500 width=4000 height=3000
echo "thumbnails: generating $count ${width}x${height} JPEGs" >&2
"$bin" --generate "$work/photos" $count $width $height
# Write the pictures out first, so that their writeback does not run beside the timed runs.
sync -f "$work/photos"
cat "$work/photos"/*.jpg >/dev/null

workers=$(nproc)
(( workers > 4 )) && workers=4
export VIPS_CONCURRENCY=1
runs=3
median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
elapsed_ms() { awk -v ns=$(($2 - $1)) 'BEGIN { printf "%.1f", ns / 1e6 }'; }
# The peak resident size of the largest vipsthumbnail process, when GNU time is there.
timer=()
[[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f %M -o "$work/peer-rss")
ours_ms=() ours_rss=() peer_ms=() peer_rss=()
for i in $(seq $runs); do
  echo "thumbnails: run $i of $runs" >&2
  read -r _ ms rss < <("$bin" "$work/photos" "$workers")
  ours_ms+=("$ms"); ours_rss+=("$rss")
  rm -rf "$work/out"; mkdir "$work/out"
  start=$(date +%s%N)
  (cd "$work/photos" && ls -- *.jpg |
    "${timer[@]}" xargs -P "$workers" -n 20 vipsthumbnail --size 256x256 -o "$work/out/%s.png")
  end=$(date +%s%N)
  peer_ms+=("$(elapsed_ms "$start" "$end")")
  made=$(find "$work/out" -name '*.png' | wc -l)
  if (( made != count )); then
    echo "thumbnails: vipsthumbnail made $made of $count previews" >&2
    exit 1
  fi
  [[ -s "$work/peer-rss" ]] && peer_rss+=("$(tail -n1 "$work/peer-rss")")
done
rm -rf "$work/out"
ours=$(printf '%s\n' "${ours_ms[@]}" | median)
vips=$(printf '%s\n' "${peer_ms[@]}" | median)
rss_kb=$(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -n1)
awk -v o="$ours" -v p="$vips" -v n="$workers" -v r="$rss_kb" -v c=$count -v w=$width -v h=$height 'BEGIN {
  printf "bench thumbnails-%d-%dx%d-vs-vipsthumbnail: ratio %.2f (ours %.0f ms, vipsthumbnail %.0f ms, workers %d, our peak RSS %.0f MiB)\n",
    c, w, h, o / p, o, p, n, r / 1024 }'
if (( ${#peer_rss[@]} )); then
  awk -v r="$(printf '%s\n' "${peer_rss[@]}" | sort -n | tail -n1)" -v n="$workers" \
    'BEGIN { printf "thumbnails: vipsthumbnail peak RSS %.0f MiB per process, %d processes at a time\n", r / 1024, n }' >&2
fi
