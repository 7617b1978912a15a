#!/usr/bin/env bash
# Installs what is needed, configures, builds and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/install-deps.sh
# The tests build in a folder of their own, so that scripts/run.sh (build/)
# can run beside them; a second run in the same folder waits for the first.
BUILD=${BUILD_DIR:-build-test}
mkdir -p "$BUILD"
exec 8>"$BUILD/.lock"
if ! flock -n 8; then
  echo "test.sh: another run is using $BUILD; waiting for it to finish" >&2
  flock 8
fi
# Every source as the project's .clang-format lays it out; a file that is
# not fails the run before anything is built.
sources() {
  git ls-files -z -- '*.cpp' '*.h' 2>/dev/null ||
    find common reader editor tools tests bench -name '*.cpp' -print0 -o -name '*.h' -print0
}
if ! sources | xargs -0 clang-format --dry-run -Werror; then
  echo "test.sh: the files above are not formatted (clang-format -i FILE)" >&2
  exit 1
fi
# Warnings are errors here, so that none creeps in.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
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

# The window-free tests (the data layer and the programs' window-free rules,
# CTest label "window-free", on both engines) once more, built with
# AddressSanitizer, its leak checker and UndefinedBehaviorSanitizer: any report
# (a leak, a bad access, undefined behaviour) ends that test with an error and
# fails the run. Only these targets are built, so the second build stays
# short. The web engine is no part of them, so nothing needs suppressing.
cd "$ROOT"
ASAN=${ASAN_BUILD_DIR:-build-asan}
mkdir -p "$ASAN"
exec 9>"$ASAN/.lock"
if ! flock -n 9; then
  echo "test.sh: another run is using $ASAN; waiting for it to finish" >&2
  flock 9
fi
cmake -S . -B "$ASAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEXTBOOK_SANITIZE=ON \
    -DTEXTBOOK_BUILD_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$ASAN" -j "$(nproc)" --target window_free_tests
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_PG_STATE="$(cd "$ASAN" && pwd)/pgtest.state"
trap 'bash scripts/pg-test-server.sh stop "$PG_STATE" || true; bash scripts/pg-test-server.sh stop "$ASAN_PG_STATE" || true' EXIT
(cd "$ASAN" && ctest --output-on-failure -j 2 --timeout 900 -L window-free)
