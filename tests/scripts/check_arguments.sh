#!/usr/bin/env bash
# The scripts refuse a bad job count and a stage without its name with a
# message and status 2, before they install or build anything. The build
# tools they would run next are stand-ins that fail at once, so that a
# script that went on (scripts/test running a stage, which runs this check
# again) ends quickly instead, and every run is bounded besides.
#
#   check_arguments.sh <source tree>
set -uo pipefail
tree=$1
failures=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavro-scripts-arguments-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out=$scratch/output.txt
mkdir "$scratch/bin"
for tool in cmake ctest ninja apt-get taskset; do
  printf '#!/bin/sh\necho "stand-in %s: the script went on to build" >&2\nexit 97\n' "$tool" \
    >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
export PATH=$scratch/bin:$PATH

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

# The job count the scripts share: the value given, or the default.
source "$tree/scripts/lib/jobs.sh"
for case in "3=3" "007=7" "=5" "unset=5" "0=" "00=" "-2=" "abc=" "1.5=" "2 3=" "4x="; do
  given=${case%%=*} want=${case#*=}
  if [[ $given == unset ]]; then unset KAVRO_JOBS; else export KAVRO_JOBS=$given; fi
  got=$(kavro_jobs 5 2>"$out")
  status=$?
  refusal="positive whole number (the parallel jobs of the builds and tests), not '$given'"
  if [[ -n "$want" && ( $status -ne 0 || "$got" != "$want" ) ]]; then
    echo "FAILED: KAVRO_JOBS='$given' gave '$got' (status $status), not $want"
    failures=$((failures + 1))
  elif [[ -z "$want" ]] && { [[ $status -ne 2 ]] || ! grep -qF "$refusal" "$out"; }; then
    echo "FAILED: KAVRO_JOBS='$given' was not refused (status $status, '$got'): $(cat "$out")"
    failures=$((failures + 1))
  fi
done

# Each script refuses a bad one before it installs or builds anything.
for script in test simulate kit bench; do
  args=()
  [[ $script == test ]] && args=(--stage host)
  KAVRO_JOBS=abc expect 2 "KAVRO_JOBS must be a positive whole number" \
    "$tree/scripts/$script" "${args[@]}"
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
