#!/usr/bin/env bash
# Builds both programs and starts one of them on the bundled demo course.
#
#   bash scripts/run.sh           the reader
#   bash scripts/run.sh editor    the editor, on the same course folder
#
# The course folder course/ (ignored by git) holds both programs, the pages
# of demo/Данные and Tivalo.mdb. The database is made from demo/course.json
# only when it does not exist yet, so students and marks stored so far stay.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WHAT=${1:-reader}
case "$WHAT" in
  reader|editor) ;;
  *) echo "usage: bash scripts/run.sh [editor]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target Tivalo Morvek textbook-db

COURSE="$ROOT/course"
mkdir -p "$COURSE"
install -m 755 "$BUILD/reader/Tivalo" "$COURSE/Tivalo"
install -m 755 "$BUILD/editor/Morvek" "$COURSE/Morvek"
# The pages are the course's own: copied afresh, nothing else is touched.
mkdir -p "$COURSE/Данные"
cp -r "$ROOT/demo/Данные/." "$COURSE/Данные/"
if [ ! -f "$COURSE/Tivalo.mdb" ]; then
  rm -f "$COURSE/Tivalo.mdb.new"
  "$BUILD/tools/textbook-db" create "$COURSE/Tivalo.mdb.new"
  "$BUILD/tools/textbook-db" load "$COURSE/Tivalo.mdb.new" "$ROOT/demo/course.json"
  mv "$COURSE/Tivalo.mdb.new" "$COURSE/Tivalo.mdb"
fi

cd "$COURSE"
if [ "$WHAT" = editor ]; then
  exec ./Morvek
else
  exec ./Tivalo
fi
