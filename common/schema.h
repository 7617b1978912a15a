#pragma once

#include <QString>
#include <QStringList>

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

// Creates a new, empty textbook database at path, encrypted with key. Refuses
// to touch a file that already exists. On failure returns false with a text.
bool createDatabase(const QString& path, const QString& key, QString* error);

}  // namespace tb
