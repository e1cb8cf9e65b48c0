#!/usr/bin/env bash
# Installs what is missing, builds the editor and what it links (the particle library, the
# renderer, the resource package; tests and benchmarks are scripts/test.sh's), and starts it. It
# runs in build/release/run/ (where an older editor kept its settings, which it moves from there
# once); it keeps its settings and layouts in ~/.config/Vyrelight and its log and crash reports in
# ~/.local/state/Vyrelight (or the XDG folders); its resource package sits beside the program.
# Arguments go to the editor (a library to open).
# Without a display the editor opens its window on a virtual one (xvfb-run): nothing is seen, and
# Ctrl+C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --desktop
bash scripts/build.sh release vyr_editor
program="$PWD/build/release/editor/vyr_editor"
mkdir -p build/release/run
cd build/release/run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; the editor opens on a virtual display (xvfb-run)"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
