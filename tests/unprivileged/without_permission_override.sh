#!/usr/bin/env bash
# Runs a command without the capabilities that let root read any file
# whatever its permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): they are
# dropped from the bounding and inheritable sets, so the command cannot get
# them back. An ordinary user has neither, and runs the command as it is.
# Usage: without_permission_override.sh <setpriv> <command>...
set -euo pipefail
setpriv=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
exec "$setpriv" --inh-caps=-dac_override,-dac_read_search \
                --bounding-set=-dac_override,-dac_read_search -- "$@"
