# The job count of the scripts' builds and test runs, sourced by them.
#
# KAVRO_JOBS, when set and not empty, is the number of parallel jobs of
# every build and test run a script starts, and of what those start in turn
# (the test-built projects of the developer kit's check read it from the
# environment). kavro_jobs DEFAULT prints it, or DEFAULT when it is unset or
# empty; a value that is not a positive whole number is refused with a
# message (status 2).
kavro_jobs() {
  local default=$1
  if [[ -z "${KAVRO_JOBS:-}" ]]; then
    echo "$default"
  elif [[ "$KAVRO_JOBS" =~ ^0*[1-9][0-9]{0,8}$ ]]; then
    echo "$((10#$KAVRO_JOBS))"
  else
    echo "KAVRO_JOBS must be a positive whole number (the parallel jobs of the builds and" \
         "tests), not '$KAVRO_JOBS'" >&2
    return 2
  fi
}

# The default of the scripts other than scripts/test: the processors, at
# most eight.
kavro_jobs_up_to_eight() {
  local processors
  processors=$(nproc)
  kavro_jobs $((processors < 8 ? processors : 8))
}
