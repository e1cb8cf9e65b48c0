#!/usr/bin/env bash
# Installs what is missing, builds, and starts what is built so far. The editor does not exist
# yet; until it does this runs the particle library's information tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
exec build/release/VyrelightLib/vyr_info
