#pragma once

#include <QString>
#include <QStringList>

#include "common/db/serveraddress.h"

namespace tb {

class Connection;

// The seven tables of a textbook database, in their stored spelling.
QStringList textbookTables();

// The fields that the programs read or write in one of those tables, in their
// stored spelling; empty for any other name.
QStringList textbookFields(const QString& table);

// What checkTextbookFields() found: nothing (ok), the first table and field
// that are missing, or the engine's text when a column list cannot be read.
struct FieldCheck {
    QString table;
    QString field;
    QString error;
    bool ok() const { return table.isEmpty() && error.isEmpty(); }
};

// Checks, from each table's column list (Connection::tableColumns), that every
// textbook table holds every field the programs use, names matched in any
// letter case as the data layer matches them.
FieldCheck checkTextbookFields(Connection& connection);

// The schema version this build writes. Version 1 adds the attempt log
// (SchemaVersion, Attempts, AttemptAnswers) beside the seven tables, which
// stay exactly as they are.
inline constexpr int kSchemaVersion = 1;

// The tables beside the seven that the attempt log needs, in their stored
// spelling.
QStringList attemptLogTables();

// The statements that add the attempt log to a database of version 0 (the
// seven tables only), in order: standard SQL with quoted names and the types
// INTEGER and TEXT, so that every engine can run them as they stand. The
// version row itself is written by upgradeSchema() and createDatabase().
QStringList attemptLogDdl();

// Brings an open database up to kSchemaVersion, once: a file made by an
// older build gets the attempt log on its first open by this build. Runs in
// one write transaction and checks the version again inside it, so that two
// programs opening the same old file at once upgrade it once. A database of a
// newer version is left as it is. false with *error when the upgrade fails
// (nothing of it is then stored).
bool upgradeSchema(Connection& connection, QString* error);
// The version a database holds: 0 for a file without the version table.
// -1 with *error when it cannot be read.
int schemaVersion(Connection& connection, QString* error);

// Creates a new, empty textbook database at path, encrypted with key. Refuses
// to touch a file that already exists. On failure returns false with a text.
bool createDatabase(const QString& path, const QString& key, QString* error);

// The schema as SQLite's statements, one CREATE each. The server engine
// makes its tables from the same text.
QStringList schemaStatements();

// Makes the tables of a new, empty textbook in an existing database on a
// server. Refuses a database that holds any of them already.
bool createServerDatabase(const ServerAddress& address, const QString& password, QString* error);

}  // namespace tb
