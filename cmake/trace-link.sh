#!/bin/sh
# Runs a link command with its standard output, where the linker's --trace
# names every file it took, into FILE (CMake's RULE_LAUNCH_LINK).
#   trace-link.sh FILE COMMAND...
set -e
trace=$1
shift
exec "$@" >"$trace"
