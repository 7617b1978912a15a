#pragma once

#include <QString>

#include "common/db/serveraddress.h"
#include "common/db/settings.h"

namespace tb {

class Connection;

// Where a textbook's database is: a file, or a database on a server.
struct TextbookPlace {
    bool server = false;
    QString file;           // without server
    ServerAddress address;  // with server
    // The file's key, or the server password (empty: libpq's own ways).
    QString password;
};

// The place a program's INI names: its server, or the file at file.
TextbookPlace placeFromSettings(const DatabaseSettings& settings, const QString& file);
// The place the tool is given: a postgresql:// address (its password from
// serverPassword) or a file path (keyed with fileKey). false with *error for
// an address that cannot be used.
bool placeFromArgument(const QString& where, const QString& fileKey, const QString& serverPassword,
                       TextbookPlace* place, QString* error);

// Sets c to open place at its next open(), opening nothing yet.
void pointAt(Connection& c, const TextbookPlace& place);

enum class OpenOutcome { Opened, NoFile, Refused };
// Points c at place and opens it; every program and the tool open a
// textbook this one way. NoFile: a file place names no file (nothing is
// created; the caller words the message). Refused: the engine refused it
// (the wrong key, no textbook there, the server unreachable); *error says
// why in Russian. Either way c is left closed.
OpenOutcome openTextbook(Connection& c, const TextbookPlace& place, QString* error);

}  // namespace tb
