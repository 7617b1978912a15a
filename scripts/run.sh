#!/usr/bin/env bash
# Builds both programs and starts one of them on the bundled demo course.
#
#   bash scripts/run.sh           the reader
#   bash scripts/run.sh editor    the editor, on the same course folder
#
# The course folder course/ (ignored by git) holds both programs, the pages
# of demo/Данные (those written in Markdown made by textbook-db pages) and
# Tivalo.mdb. The database is made from demo/course.json
# only when it does not exist yet, so students and marks stored so far stay.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WHAT=${1:-reader}
case "$WHAT" in
  reader|editor) ;;
  *) echo "usage: bash scripts/run.sh [editor]" >&2; exit 2 ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: the programs need a graphical session (no DISPLAY or WAYLAND_DISPLAY is set)" >&2
  exit 2
fi

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
mkdir -p "$BUILD"
# One build at a time in a folder: a second run.sh waits for the first to
# finish building (the lock is let go before the program starts).
exec 8>"$BUILD/.lock"
if ! flock -n 8; then
  echo "run.sh: another build is using $BUILD; waiting for it to finish" >&2
  flock 8
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target Tivalo Morvek textbook-db

COURSE="$ROOT/course"
mkdir -p "$COURSE"
install -m 755 "$BUILD/reader/Tivalo" "$COURSE/Tivalo"
install -m 755 "$BUILD/editor/Morvek" "$COURSE/Morvek"
# The pages are the course's own: copied afresh, nothing else is touched.
mkdir -p "$COURSE/Данные"
cp -r "$ROOT/demo/Данные/." "$COURSE/Данные/"
# Pages written in Markdown with formulas are made from their sources.
"$BUILD/tools/textbook-db" pages "$COURSE/Данные"
if [ ! -f "$COURSE/Tivalo.mdb" ]; then
  rm -f "$COURSE/Tivalo.mdb.new"
  "$BUILD/tools/textbook-db" create "$COURSE/Tivalo.mdb.new"
  "$BUILD/tools/textbook-db" load "$COURSE/Tivalo.mdb.new" "$ROOT/demo/course.json"
  mv "$COURSE/Tivalo.mdb.new" "$COURSE/Tivalo.mdb"
fi

exec 8>&-

cd "$COURSE"
if [ "$WHAT" = editor ]; then
  exec ./Morvek
else
  exec ./Tivalo
fi
