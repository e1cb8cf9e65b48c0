#!/usr/bin/env bash
# Installs what is missing, builds, and starts what is built so far. The editor builds, but its
# window and main loop are not there yet; until they are, this runs the particle library's
# information tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
exec build/release/VyrelightLib/vyr_info
