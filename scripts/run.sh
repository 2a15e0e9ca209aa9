#!/usr/bin/env bash
# Builds Tallivo and starts it. TALLIVO_RUN_PRESET picks another configuration (ci: the
# build the test suite made, so that nothing is built twice).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${TALLIVO_RUN_PRESET:-default}
scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target tallivo
exec "build/$preset/app/tallivo"
