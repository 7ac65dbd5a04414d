# Servers the tests need, started when not running; only what this script started is stopped.
# Source it, then call vl_start_services; vl_stop_services runs on exit.
#   DISPLAY       an Xvfb screen (3840x2160, RandR) when no X server answers
#   avahi-daemon  on the loopback interface only (with a system D-Bus when none runs)
#   PULSE_SERVER  a PulseAudio server of its own with a null sink and a null source

vl_services_dir=""
vl_started_pids=()

vl_wait_for() { # seconds, command...
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

vl_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  # -noreset: tests connect and leave all the time; a reset would refuse them meanwhile.
  Xvfb ":$n" -screen 0 3840x2160x24 -nolisten tcp -noreset -maxclients 512 +extension RANDR +extension MIT-SHM \
    >"$vl_services_dir/xvfb.log" 2>&1 &
  vl_started_pids+=($!)
  export DISPLAY=":$n"
  vl_wait_for 20 xdpyinfo || { echo "Xvfb did not start" >&2; return 1; }
}

vl_start_avahi() { # [all]: every interface instead of loopback only
  local interfaces="allow-interfaces=lo"
  [ "${1:-}" = all ] && interfaces=""
  if avahi-daemon --check 2>/dev/null; then
    return 0
  fi
  if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    mkdir -p /run/dbus
    rm -f /run/dbus/system_bus_socket
    dbus-daemon --system --nofork --nopidfile >"$vl_services_dir/dbus.log" 2>&1 &
    vl_started_pids+=($!)
    vl_wait_for 20 test -S /run/dbus/system_bus_socket || { echo "dbus did not start" >&2; return 1; }
  fi
  # For the tests multicast DNS stays on loopback: no announcement reaches another interface.
  ip link set lo multicast on 2>/dev/null || true
  cat >"$vl_services_dir/avahi-daemon.conf" <<EOF
[server]
use-ipv4=yes
use-ipv6=no
$interfaces
deny-interfaces=
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
[rlimits]
EOF
  avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$vl_services_dir/avahi-daemon.conf" \
    >"$vl_services_dir/avahi.log" 2>&1 &
  vl_started_pids+=($!)
  vl_wait_for 20 avahi-daemon --check || { echo "avahi-daemon did not start" >&2; return 1; }
}

vl_start_pulseaudio() {
  if [ -n "${PULSE_SERVER:-}" ] && pactl info >/dev/null 2>&1; then
    return 0
  fi
  local dir="$vl_services_dir/pulse"
  mkdir -p "$dir"
  cat >"$dir/default.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=vl_null_sink
load-module module-null-source source_name=vl_null_source
EOF
  HOME="$dir" XDG_RUNTIME_DIR="$dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --disable-shm=yes -F "$dir/default.pa" \
    >"$dir/pulseaudio.log" 2>&1 &
  vl_started_pids+=($!)
  export PULSE_SERVER="unix:$dir/native"
  vl_wait_for 20 pactl info || { echo "pulseaudio did not start" >&2; return 1; }
}

vl_stop_services() {
  local pid
  for pid in "${vl_started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${vl_started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  vl_started_pids=()
  [ -n "$vl_services_dir" ] && rm -rf "$vl_services_dir"
  vl_services_dir=""
}

vl_start_services() {
  vl_services_dir=$(mktemp -d /tmp/vl-services.XXXXXX)
  trap vl_stop_services EXIT
  vl_start_xvfb
  vl_start_avahi
  vl_start_pulseaudio
}
