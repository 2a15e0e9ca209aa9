#!/usr/bin/env bash
# Builds Tallivo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tallivo
exec build/default/app/tallivo
