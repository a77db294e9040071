#!/usr/bin/env bash
# Sessions of scripts/simulate started at once from one checkout: they take
# turns at the build of their one tree and each runs its session to the
# end. The tree's simulator is unlinked first, so that every run has a build
# to contend for.
#
#   check_simultaneous_simulate.sh <source tree> <work folder>
set -uo pipefail
tree=$1
work=$2
starts=3
export KAVRO_SIM_BUILD_DIR=$work/sim-tree
rm -rf "$work/sessions"
mkdir -p "$work/sessions"
rm -rf "$KAVRO_SIM_BUILD_DIR/sim/kavro-xr-sim" "$KAVRO_SIM_BUILD_DIR/sim/lib" \
  "$KAVRO_SIM_BUILD_DIR.built"

pids=()
for ((i = 1; i <= starts; i++)); do
  timeout 900 "$tree/scripts/simulate" --frames 30 --camera off --out "$work/sessions/$i" \
    >"$work/sessions/$i.txt" 2>&1 &
  pids+=($!)
done
failures=0
for ((i = 1; i <= starts; i++)); do
  wait "${pids[i - 1]}"
  status=$?
  summary=$work/sessions/$i/summary.txt
  if [[ $status -ne 0 ]] || ! grep -qx "frames_rendered 30" "$summary" 2>/dev/null; then
    echo "FAILED: start $i of $starts exited $status:"
    tail -n 40 "$work/sessions/$i.txt" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] && echo "passed: $starts simultaneous starts built once in turn and each ran its session"
[[ $failures -eq 0 ]]
