#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Vantrel under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
. scripts/wine-env.sh
VANTREL_OWN_XVFB= wine_env_begin build/windows
/usr/lib/wine/wine64 build/windows/bin/Vantrel.exe "$@"
wine_env_end
