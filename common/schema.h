#pragma once

#include <QString>
#include <QStringList>

namespace tb {

// The seven tables of a textbook database, in their stored spelling.
QStringList textbookTables();

// Creates a new, empty textbook database at path, encrypted with key. Refuses
// to touch a file that already exists. On failure returns false with a text.
bool createDatabase(const QString& path, const QString& key, QString* error);

}  // namespace tb
