#!/usr/bin/env bash
# Builds VLFieldcast (Release) and runs it in the foreground until Ctrl-C, which closes it the way
# its "&Close" entry does. Starts an Xvfb when no display answers, and the system D-Bus with
# avahi-daemon when no avahi-daemon runs; stops only what it started.
#   bash scripts/run.sh                         build, then run
#   bash scripts/run.sh --no-build              run the program already built
#   bash scripts/run.sh --program PATH [-- ARGS]  run that program (no build), with its arguments
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build-release"
program=""
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --program)
      program="$2"
      build=0
      shift
      ;;
    --) shift; break ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
program="${program:-$build_dir/apps/VLFieldcast/src/program/VLFieldcast}"

if [ "$build" = 1 ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF
  cmake --build "$build_dir" -j "$(nproc)" --target VLFieldcast
fi
if [ ! -x "$program" ]; then
  echo "run.sh: no program at $program (run without --no-build to build it)" >&2
  exit 1
fi

source "$root/scripts/test-services.sh"
vl_services_dir=$(mktemp -d /tmp/vl-run.XXXXXX)
program_pid=""
finish() {
  vl_stop_services
}
trap finish EXIT
close_program() {
  [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null || true
}
trap close_program INT TERM

if ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  vl_start_xvfb
  echo "run.sh: no display answered; started Xvfb on $DISPLAY (the program has no tray there)"
fi
started=${#vl_started_pids[@]}
vl_start_avahi all
if [ "${#vl_started_pids[@]}" -gt "$started" ]; then
  echo "run.sh: no avahi-daemon was running; started avahi-daemon (and D-Bus where none ran) so switchers can find the program"
fi

echo "run.sh: starting $program (Ctrl-C closes it)"
"$program" "$@" &
program_pid=$!
status=0
# A trapped signal ends the first wait early; wait again for the program's own end.
while kill -0 "$program_pid" 2>/dev/null; do
  wait "$program_pid" && status=0 || status=$?
done
echo "run.sh: VLFieldcast ended with status $status"
exit "$status"
