#!/usr/bin/env bash
# Runs a command with the test servers (X, avahi on loopback, PulseAudio) up; stops only what it
# started. Example: bash scripts/with-services.sh ctest --test-dir build -R display
set -euo pipefail
source "$(dirname "$0")/test-services.sh"
vl_start_services
"$@"
