#!/usr/bin/env bash
# Installs what is needed, configures, builds and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export QTEST_FUNCTION_TIMEOUT=120000
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-first-run --disable-background-networking"
# The tests of the server engine run against a throw-away PostgreSQL server
# that CTest starts first (pg_server_start) and stops last (pg_server_stop).
# Should ctest itself be cut short, the server is stopped and its folder
# removed here all the same.
PG_STATE="$(cd "$BUILD" && pwd)/pgtest.state"
trap 'bash scripts/pg-test-server.sh stop "$PG_STATE" || true' EXIT
(cd "$BUILD" && ctest --output-on-failure -j 2 --timeout 600)
