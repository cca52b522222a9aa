#!/usr/bin/env bash
# A long run of one fuzz target, for a campaign:
#   fuzz/campaign.sh run TARGET SECONDS   fuzzes, crashes and all, under nice
#   fuzz/campaign.sh merge TARGET         folds what grew, minimised, into fuzz/corpus/TARGET
#   fuzz/campaign.sh stats TARGET         the last status line of the run, and its crash files
# Build the fuzz preset first (cmake --preset fuzz && cmake --build build-fuzz).
# fuzz/TARGET.dict, when there is one, gives the fuzzer the format's words.
# The run works in build-fuzz/campaign/TARGET (PELDA_FUZZ_WORK to move it):
# the grown corpus, crash files, the log, and a copy of the binary, so a
# rebuild during the run changes nothing under it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
command=$1 target=$2
work=${PELDA_FUZZ_WORK:-$root/build-fuzz/campaign}/$target
seeds=$root/fuzz/corpus/$target

case $command in
run)
  seconds=$3
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  cp "$root/build-fuzz/fuzz/$target" "$work/$target"
  dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # Fork mode goes on after a crash, a timeout or running out of memory and
  # keeps the input; some parsers write beside themselves, hence the cd.
  cd "$work"
  TMPDIR=$work/tmp nice -n 10 "./$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" \
    "${dict[@]}" corpus "$seeds" >log 2>&1 || true
  ;;
merge)
  # Every input that adds coverage, smallest first, into a fresh directory;
  # the committed inputs with names of their own stay as they are.
  rm -rf "$work/merged"
  mkdir -p "$work/merged"
  cd "$work"
  "./$target" -merge=1 -rss_limit_mb=2048 -timeout=10 merged "$seeds" corpus >merge.log 2>&1
  find "$seeds" -type f -regextype egrep -regex '.*/[0-9a-f]{40}' -delete
  for f in merged/*; do
    named=$(find "$seeds" -type f -exec cmp -s "$f" {} \; -print -quit)
    [ -n "$named" ] || cp "$f" "$seeds/"
  done
  echo "$target: $(find "$seeds" -type f | wc -l) files, $(du -sh "$seeds" | cut -f1)"
  ;;
stats)
  grep -E '^#[0-9]+' "$work/log" | tail -n 1
  ls "$work/artifacts"
  ;;
esac
