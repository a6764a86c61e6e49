#!/bin/sh
# Runs every fuzz target of a fuzz build in parallel (at most JOBS at once, one process each)
# for SECONDS seconds, keeping the corpus it grows in build/fuzz-corpus/<name> beside the
# seeds of fuzz/corpus/<name>, and prints per target the runs done, the runs per second, the
# coverage reached and whether it found a crash (its input is kept in build/fuzz-crashes/).
# Each run that ends clean adds its runs to build/fuzz-tally.tsv, so a campaign spread over
# several sittings keeps count: the last column is the clean runs of every sitting together.
# FUZZ_ONLY="name ..." runs only those targets.
# Each process stays on one core (the job's slot, modulo the cores there are): a fuzz target
# frees and maps memory all the time, and each time the system flushes the page tables of every
# core the process has run on. FUZZ_CPU=n pins a single --one run to core n.
# FUZZ_PART=k names a --one run's log build/fuzz-logs/<name>.k.log, so that several processes
# can fuzz one target at once (a slow target then reaches its count sooner): they share the
# target's corpus folder, each adding what it finds without reading the others' additions.
# Usage: fuzz/runAll.sh <fuzz build dir> <seconds> <jobs> [runs per target]
set -u
LOGS=build/fuzz-logs
TALLY=build/fuzz-tally.tsv
if [ "$1" = "--one" ]; then
  f=$2 SECONDS_EACH=$3 RUNS=$4 n=${2##*/fuzz_} top=$(pwd)
  log=$LOGS/$n${FUZZ_PART:+.$FUZZ_PART}
  mkdir -p "build/fuzz-corpus/$n"
  pin=""
  cpu=${FUZZ_CPU:-${FUZZ_SLOT:-}}
  if [ -n "$cpu" ] && command -v taskset >/dev/null; then pin="taskset -c $((cpu % $(nproc)))"; fi
  # Absolute paths: some targets work in a scratch folder of their own. The corpus folder is
  # not read again while running (-reload=0): re-reading and hashing a corpus of large scene
  # files cost a few per cent of the run.
  # Memory: the fuzzer hands all free memory back to the system every second once the process
  # holds half its memory limit. The richest targets settle at a little over 1 GB (the sanitizer
  # keeps its free pages, see fuzzOptions.cpp), half the default limit of 2 GB, and handing back
  # and faulting in again took up to half their time. So the limit is 4 GB (the hand-back starts
  # at 2 GB) while a single allocation over 2 GB still counts as a fault, as by default.
  $pin "$f" -max_total_time="$SECONDS_EACH" -runs="$RUNS" -print_final_stats=1 -close_fd_mask=3 -reload=0 \
    -rss_limit_mb=4096 -malloc_limit_mb=2048 \
    -artifact_prefix="$top/build/fuzz-crashes/$n-" "$top/build/fuzz-corpus/$n" "$top/fuzz/corpus/$n" \
    >"$log.log" 2>&1
  status=$?
  echo $status >"$log.status"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log.log" | tail -1)
  # One line per run, appended whole (a short write to a file opened for appending is atomic).
  [ "$status" = 0 ] && [ -n "$runs" ] && printf '%s\t%s\t%s\n' "$n" "$runs" "$(date -u +%FT%TZ)" >>"$TALLY"
  exit 0
fi
BUILD=$1 SECONDS_EACH=$2 JOBS=$3 RUNS=${4:--1}
mkdir -p "$LOGS" build/fuzz-crashes
rm -f "$LOGS"/*.status
targets=""
for f in "$BUILD"/fuzz/fuzz_*; do
  n=${f##*/fuzz_}
  if [ -z "${FUZZ_ONLY:-}" ] || printf ' %s ' "$FUZZ_ONLY" | grep -q " $n "; then targets="$targets $f"; fi
done
printf '%s\n' $targets | xargs -P "$JOBS" --process-slot-var=FUZZ_SLOT -I{} "$0" --one {} "$SECONDS_EACH" "$RUNS"
printf '%-18s %12s %10s %8s %-10s %14s\n' target runs runs/s cov result "clean in all"
failed=0
for f in $targets; do
  n=${f##*/fuzz_}
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOGS/$n.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$LOGS/$n.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$LOGS/$n.log" | tail -1 | cut -d' ' -f2)
  total=$(awk -F'\t' -v n="$n" '$1 == n { t += $2 } END { print t + 0 }' "$TALLY" 2>/dev/null || echo 0)
  status=$(cat "$LOGS/$n.status" 2>/dev/null || echo 1)
  result=clean; [ "$status" = 0 ] || { result="FOUND (see $LOGS/$n.log)"; failed=1; }
  printf '%-18s %12s %10s %8s %-10s %14s\n' "$n" "${runs:-?}" "${rate:-?}" "${cov:-?}" "$result" "$total"
done
exit $failed
