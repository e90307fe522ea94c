#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time: first over its regression inputs
# (fuzz/regressions/<target>/, inputs that once broke a reader) and its seeds (fuzz/corpus/<target>/), each
# of which must pass as it stands, then fuzzing from the seeds with the target's dictionary (fuzz/dict/).
#
#   fuzz/run.sh [--keep] <build dir> <seconds per target> [target...]
#
# Without --keep every run starts from the seeds alone, so that its length is the time given: reading back
# a grown corpus of state texts takes longer than a bounded run may last. With --keep the inputs that add
# coverage stay in <build>/fuzz-corpus/<target>/ for the next long run, pruned to the useful ones after each.
#
# A target that finds something stops; its input is saved as <build>/fuzz-findings/<target>/crash-*
# (or leak-*, timeout-*), and the script fails after running the rest. Several targets run side by side
# when FUZZ_JOBS is above 1.
set -u
shopt -s nullglob

keep=0
if [ "${1:-}" = --keep ]; then
  keep=1
  shift
fi
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(json url app_state settings_patch service shortcut_keys bridge_msg crx_package)
fi
jobs=${FUZZ_JOBS:-1}

# clang-19's runtime otherwise takes /usr/lib/llvm-19/bin/llvm-symbolizer, a dangling link unless Debian's
# llvm-19 is installed; any llvm-symbolizer on the path reads the stack just as well.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for candidate in llvm-symbolizer-19 /usr/lib/llvm-19/bin/llvm-symbolizer llvm-symbolizer; do
    if path=$(command -v "$candidate") && [ -x "$(readlink -f "$path")" ]; then
      export ASAN_SYMBOLIZER_PATH=$(readlink -f "$path")
      break
    fi
  done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The state records share one dictionary of their keys.
dict_of() {
  case $1 in
    app_state | settings_patch | service) echo state ;;
    *) echo "$1" ;;
  esac
}

# Keeps only the inputs of a corpus that add coverage, so that the next run reads it back in reasonable time.
prune() {
  local name=$1 found=$2 log=$3
  local pruned=$found.pruned
  rm -rf "$pruned"
  mkdir -p "$pruned"
  if "$build/fuzz/fuzz_$name" -close_fd_mask=2 -merge=1 -max_len=16384 "$pruned" "$found" >>"$log" 2>&1; then
    rm -rf "$found"
    mv "$pruned" "$found"
  else
    rm -rf "$pruned"
  fi
}

run_one() {
  local name=$1
  local program=$build/fuzz/fuzz_$name
  local seeds=$here/corpus/$name
  local regressions=$here/regressions/$name
  local found=$build/fuzz-corpus/$name
  if [ $keep -eq 0 ]; then
    found=$build/fuzz-corpus-bounded/$name
    rm -rf "$found"
  fi
  local findings=$build/fuzz-findings/$name
  local log=$build/fuzz-logs/$name.log
  local dict=()
  [ -f "$here/dict/$(dict_of "$name").dict" ] && dict=(-dict="$here/dict/$(dict_of "$name").dict")
  mkdir -p "$found" "$findings" "$(dirname "$log")"

  local inputs=()
  [ -d "$regressions" ] && inputs+=("$regressions"/*)
  [ -d "$seeds" ] && inputs+=("$seeds"/*)
  if [ ${#inputs[@]} -gt 0 ] && ! "$program" -close_fd_mask=2 "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz $name: a regression input or seed fails, see $log"
    grep -E "fuzz property broken|ERROR: |SUMMARY: |Running: " "$log" | tail -n 5
    return 1
  fi

  # The first folder takes what the run finds; the seeds stay as they are.
  if "$program" -close_fd_mask=2 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
       -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$found" "$seeds" >>"$log" 2>&1; then
    echo "fuzz $name: ${seconds}s, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, nothing found"
    [ $keep -eq 1 ] && prune "$name" "$found" "$log"
    return 0
  fi
  echo "fuzz $name: FOUND something, see $log and $findings"
  grep -E "fuzz property broken|ERROR: |SUMMARY: " "$log" | tail -n 5
  return 1
}

status=0
running=0
for name in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then
    run_one "$name" || status=1
    continue
  fi
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
