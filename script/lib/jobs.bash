# Sourced by the scripts that build and test: sets jobs, how many compiles or
# tests they run at once. JULIA_JOBS sets it (CI gives each stage its share
# of the machine); otherwise it is the processors this process may use
# (nproc, which follows taskset and cgroup limits), but at most one for each
# GiB of memory: far more than a job takes here (CI's stages, 28 jobs at
# once, used 4.8 GiB at the most), yet a bound on a machine of many
# processors and little memory.
if [ -n "${JULIA_JOBS:-}" ]; then
  if ! [[ $JULIA_JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "JULIA_JOBS: a number of jobs, not '$JULIA_JOBS'" >&2
    exit 2
  fi
  jobs=$JULIA_JOBS
else
  jobs=$(nproc)
  _memory_gib=$(awk '$1 == "MemTotal:" { printf "%d", $2 / 1048576 }' /proc/meminfo)
  if [ "${_memory_gib:-0}" -ge 1 ] && [ "$_memory_gib" -lt "$jobs" ]; then
    jobs=$_memory_gib
  fi
  unset _memory_gib
fi
