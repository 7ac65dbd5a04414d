#!/bin/sh
# Stands in for a tar that never ends; its pid goes to the file named in HANGING_TAR_PIDS.
echo $$ >> "$HANGING_TAR_PIDS"
exec sleep 60
