#pragma once

// Moving a whole textbook from one database to another (a file to a
// school's server or back): every table, every row, passwords as stored.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tb {

class Connection;

// The tables a copy moves: the seven and the attempt log's.
QStringList copiedTables();

// The rows of a table as the copy sees them: their number and a SHA-256 over
// their values (type and value of each field, in the order of the table's
// row key), the same on either engine for the same rows.
struct TableDigest {
    qint64 rows = 0;
    QByteArray sha256;
};
bool tableDigest(Connection& c, const QString& table, TableDigest* digest, QString* error);

// Whether any table the copy writes holds a row (the schema version aside).
bool holdsRows(Connection& c, bool* any, QString* error);

// Copies every row of source into target, both open, in one transaction of
// the target. A target with rows is refused unless replace (its rows then
// go first). Before the transaction is committed the row count and digest
// of every table are compared with the source's; on any difference, or any
// failure, nothing of the copy is stored and *error says why.
bool copyDatabase(Connection& source, Connection& target, bool replace, QString* error);

}  // namespace tb
