#!/usr/bin/env bash
# Installs everything Vyrelight needs on Debian 12 (bookworm) to build and test: toolchain, test and
# benchmark libraries, Vulkan with the lavapipe driver from bookworm-backports, and the editor's
# libraries. With --desktop (scripts/run.sh) also what a person running the editor uses and no test
# does: zenity for the file dialogs, which alone brings WebKitGTK and 150 other packages (a quarter of
# a bare machine's download).
# Safe to run again: installed packages are skipped, the backports source is added once.
#   scripts/setup.sh [--desktop]
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  lld  # the build links with it when it is there (CMakeLists.txt): faster than the GNU linker
  libvulkan-dev vulkan-validationlayers
  libglfw3-dev xvfb xauth x11-apps
  libshaderc-dev glslang-tools
  libimgui-dev libstb-dev libfreetype-dev fonts-lato fonts-font-awesome fonts-dejavu-core
  libzstd-dev libminizip-dev libtinygltf-dev
  libxxhash-dev xxhash libmd4c-dev
  gdb  # a test that hangs prints the stacks of its threads through it
  locales
)
if [ "${1:-}" = "--desktop" ]; then
  PACKAGES+=(zenity)
fi

# The number tests read and write under a comma-decimal process locale, and fail without it.
ensure_test_locale() {
  if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then return 0; fi
  echo "setup: generating the de_DE.UTF-8 locale"
  if ! $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8; then
    echo "setup: could not generate de_DE.UTF-8, which the number tests need" >&2
    exit 1
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The lavapipe driver comes from bookworm-backports (Mesa 25): the stock one lacks descriptor indexing.
need_mesa=1
if dpkg-query -W -f='${Status} ${Version}' mesa-vulkan-drivers 2>/dev/null | grep -q "install ok installed .*bpo"; then
  need_mesa=0
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_mesa -eq 0 ]; then
  ensure_test_locale
  echo "setup: everything is installed"
  exit 0
fi

# Find the URI of the machine's configured Debian source, in either the deb822 or the classic form.
debian_uri=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  uri=$(awk '
    /^[[:space:]]*$/ { if (uris != "" && suites ~ /(^|[[:space:]])bookworm([[:space:]]|$)/) { print uris; exit } uris=""; suites=""; next }
    /^URIs:/ { uris=$2 }
    /^Suites:/ { $1=""; suites=$0 }
    END { if (uris != "" && suites ~ /(^|[[:space:]])bookworm([[:space:]]|$)/) print uris }' "$f" | head -n 1)
  if [ -n "$uri" ]; then debian_uri="$uri"; break; fi
done
if [ -z "$debian_uri" ] && [ -f /etc/apt/sources.list ]; then
  debian_uri=$(awk '{ line = $0; gsub(/\[[^]]*\]/, "", line); n = split(line, f);
                      if (n >= 3 && f[1] == "deb" && f[3] == "bookworm") { print f[2]; exit } }' /etc/apt/sources.list | head -n 1)
fi

backports_listed=0
if grep -rqsE '(^|[[:space:]])bookworm-backports([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
  backports_listed=1
fi
if [ $backports_listed -eq 0 ]; then
  if [ -z "$debian_uri" ]; then
    echo "setup: no Debian bookworm source found in /etc/apt; cannot add bookworm-backports" >&2
    exit 1
  fi
  echo "setup: adding bookworm-backports from $debian_uri"
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$debian_uri" \
    | $SUDO tee /etc/apt/sources.list.d/vyrelight-backports.sources >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# One install for everything (the driver from backports, and what it needs from there): one pass
# of unpacking and one run of each trigger. dpkg writes without syncing each file (a machine that
# loses power mid-install installs again).
if [ $need_mesa -eq 1 ]; then
  missing+=(mesa-vulkan-drivers/bookworm-backports)
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
ensure_test_locale
echo "setup: done"
