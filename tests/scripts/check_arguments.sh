#!/usr/bin/env bash
# The scripts refuse a bad job count and a stage without its name with a
# message and status 2, before they install or build anything (each run is
# bounded: one that went on to build would be stopped and fail).
#
#   check_arguments.sh <source tree>
set -uo pipefail
tree=$1
failures=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# expect <status> <text> <command...>: the command exits with the status and
# prints the text on stderr or stdout.
expect() {
  local want=$1 text=$2 status
  shift 2
  timeout 30 "$@" >"$out" 2>&1
  status=$?
  if [[ $status -ne $want ]] || ! grep -qF -- "$text" "$out"; then
    echo "FAILED: $* (KAVRO_JOBS='${KAVRO_JOBS-unset}') exited $status, not $want with '$text':"
    sed 's/^/  /' "$out" | head -n 20
    failures=$((failures + 1))
  fi
}

for jobs in 0 00 -2 abc 1.5 "2 3" 4x; do
  for script in test simulate kit bench; do
    args=()
    [[ $script == test ]] && args=(--stage host)
    KAVRO_JOBS=$jobs expect 2 "KAVRO_JOBS must be a positive whole number" \
      "$tree/scripts/$script" "${args[@]}"
  done
done

unset KAVRO_JOBS
expect 2 "--stage needs the name of one stage: host arm64 asan tsan fuzz" "$tree/scripts/test" --stage
expect 2 "--stage needs the name of one stage" "$tree/scripts/test" --stage ""
expect 2 "unknown stage 'hots'; the stages are: host arm64 asan tsan fuzz" \
  "$tree/scripts/test" --stage hots
expect 2 "usage: scripts/test" "$tree/scripts/test" --stage host extra
expect 0 "fuzz" "$tree/scripts/test" --list

[[ $failures -eq 0 ]] && echo "passed: bad job counts and stage arguments refused with their messages"
[[ $failures -eq 0 ]]
