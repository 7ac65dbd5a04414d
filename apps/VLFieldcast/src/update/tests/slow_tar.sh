#!/bin/sh
# Stands in for tar: the system's tar, one second late.
sleep 1
exec /usr/bin/tar "$@"
