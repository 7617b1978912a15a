#pragma once

// Where the reader keeps its search index, without a window.

#include <QString>

namespace reader {

// Beside the database file, named after it (Tivalo.search); for a course on
// a server (databaseFile empty) beside the program and its pages. Where that
// folder cannot be written (an installed copy), one index per course folder
// in the user's cache folder, which is made when missing.
QString searchIndexPath(const QString& databaseFile, const QString& programFolder);

}  // namespace reader
