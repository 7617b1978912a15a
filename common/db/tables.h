#pragma once

// The textbook's tables as text: their names, the fields the programs use and
// the statements that make them. Nothing here touches a database, so the
// connection, the engines and the schema's operations can all build on it.

#include <QString>
#include <QStringList>

namespace tb {

// The seven tables of a textbook database, in their stored spelling.
QStringList textbookTables();

// The fields that the programs read or write in one of those tables, in their
// stored spelling; empty for any other name.
QStringList textbookFields(const QString& table);

// The tables beside the seven that the attempt log needs, in their stored
// spelling.
QStringList attemptLogTables();

// The seven tables and their indexes as SQLite's statements, one CREATE each.
QStringList textbookDdl();

// The statements that add the attempt log to a database of version 0 (the
// seven tables only), in order: standard SQL with quoted names and the types
// INTEGER and TEXT, so that every engine can run them as they stand. The
// version row itself is written by whoever runs them.
QStringList attemptLogDdl();

// textbookDdl() and attemptLogDdl(): a whole new textbook. The server engine
// makes its tables from the same text.
QStringList schemaStatements();

}  // namespace tb
