#pragma once

// The schema's operations on a database: making a new textbook (file or
// server), its version, and adding the attempt log.

#include <QString>
#include <QStringList>

#include "common/db/serveraddress.h"
#include "common/db/tables.h"

namespace tb {

class Connection;

// The schema version this build writes. Version 1 adds the attempt log
// (SchemaVersion, Attempts, AttemptAnswers) beside the seven tables, which
// stay exactly as they are.
inline constexpr int kSchemaVersion = 1;

// Brings an open database up to kSchemaVersion, once: a file made by an
// older build gets the attempt log on its first open by this build. Runs in
// one write transaction and checks the version again inside it, so that two
// programs opening the same old file at once upgrade it once. A database of a
// newer version is left as it is. false with *error when the upgrade fails
// (nothing of it is then stored).
bool upgradeSchema(Connection& connection, QString* error);
// Whether the database holds the attempt log (its table Attempts). The
// programs open a database without it as it is and keep no attempts there:
// the reader shows no history, the writers of the log write nothing. (A
// database with part of the log only is damaged: its log's reads and writes
// fail and say why.)
bool hasAttemptLog(Connection& connection);
// The version a database holds: 0 for a file without the version table.
// -1 with *error when it cannot be read.
int schemaVersion(Connection& connection, QString* error);

// Creates a new, empty textbook database at path, encrypted with key. Refuses
// to touch a file that already exists. On failure returns false with a text.
bool createDatabase(const QString& path, const QString& key, QString* error);

// Makes the tables of a new, empty textbook in an existing database on a
// server. Refuses a database that holds any of them already.
bool createServerDatabase(const ServerAddress& address, const QString& password, QString* error);

}  // namespace tb
