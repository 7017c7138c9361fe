#!/usr/bin/env bash
# How often an idle window wakes and how much CPU it burns. Opens the release file-explorer on a
# small temporary folder under Xvfb, lets it settle (the status pill is gone 4.6 s after
# opening), then watches it for IDLE_SECONDS (default 10) and prints
#   bench idle-window: wakeups X/s (N in S s), cpu Y ms per S s
# Wake-ups are the context switches (voluntary + involuntary) of all the process's threads, from
# /proc/PID/task/*/status; CPU is utime + stime from /proc/PID/stat, counted in clock ticks (10 ms
# steps), with the exact on-CPU time of the threads from /proc/PID/task/*/schedstat beside it.
# There is no peer in the run, so no ratio: lower is better. An idle window should wake only for
# its own deadlines; a small folder is re-listed every 0.75 s, so about 1.3 to 1.5 wake-ups per
# second and a few milliseconds of CPU per 10 s are the floor (established file managers were
# seen waking 1 to 3 times in 10 s). IDLE_SETTLE (default 6) sets the seconds waited before
# measuring.
# Usage: bench/idle.sh BUILD_DIR (needs Xvfb: scripts/install-deps --bench)
set -euo pipefail
build=${1:-build/bench}
seconds=${IDLE_SECONDS:-10}
settle=${IDLE_SETTLE:-6}
bin="$build/apps/file-explorer/file-explorer"
[ -x "$bin" ] || { echo "idle.sh: no $bin; build the file-explorer target first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "idle.sh: Xvfb is missing; run scripts/install-deps --bench" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/files-bench-idle.XXXXXX")
xvfb_pid='' app_pid=''
cleanup() {
  local pid
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/folder" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
for i in $(seq 1 20); do printf 'line %d\n' "$i" >"$work/folder/note $i.txt"; done
mkdir "$work/folder/Pictures" "$work/folder/Music"

# Xvfb picks a free display itself and writes its number to fd 3 once it accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(tr -d '\n' <"$work/display")
[ -n "$display" ] || { echo "idle.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# A fresh home so that no saved state of the user's is read or written.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$display" HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" VASK_WORKSPACE_ROOTS= \
  "$bin" "$work/folder" >"$work/app.log" 2>&1 &
app_pid=$!
sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "idle.sh: file-explorer exited" >&2; cat "$work/app.log" >&2; exit 1; }

# One line per thread: TID, context switches, on-CPU nanoseconds.
threads() {
  local dir tid switches ns
  for dir in /proc/"$app_pid"/task/*; do
    tid=${dir##*/}
    switches=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print s + 0 }' "$dir/status" 2>/dev/null) || continue
    ns=$(awk '{ print $1 }' "$dir/schedstat" 2>/dev/null) || ns=0
    echo "$tid ${switches:-0} ${ns:-0}"
  done
}
# utime + stime of the whole process, in clock ticks (fields 14 and 15; the name may hold spaces).
ticks() { sed 's/^.*) //' /proc/"$app_pid"/stat | awk '{ print $12 + $13 }'; }

before_threads=$(threads)
before_ticks=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after_threads=$(threads)
after_ticks=$(ticks)
end=$(date +%s.%N)
kill -0 "$app_pid" 2>/dev/null || { echo "idle.sh: file-explorer exited while measured" >&2; exit 1; }

# Threads started during the interval count from zero; threads that ended are lost (none
# should come and go in an idle window).
read -r switches on_cpu_ns < <(awk 'NR == FNR { s[$1] = $2; c[$1] = $3; next }
  { sw += $2 - s[$1]; ns += $3 - c[$1] } END { print sw + 0, ns + 0 }' \
  <(echo "$before_threads") <(echo "$after_threads"))
hz=$(getconf CLK_TCK)
awk -v n="$switches" -v t0="$start" -v t1="$end" -v dt="$((after_ticks - before_ticks))" -v hz="$hz" \
  -v ns="$on_cpu_ns" -v s="$seconds" 'BEGIN {
    elapsed = t1 - t0
    printf "bench idle-window: wakeups %.1f/s (%d in %.1f s), cpu %d ms per %d s (on-cpu %.1f ms)\n",
      n / elapsed, n, elapsed, dt * 1000 / hz * s / elapsed, s, ns / 1e6 * s / elapsed
  }'
