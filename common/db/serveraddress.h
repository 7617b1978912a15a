#pragma once

#include <QString>

namespace tb {

// Where a textbook database on a PostgreSQL server lives. The password is
// never part of it: it travels on its own and is never shown.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // libpq's sslmode values: disable, allow, prefer, require, verify-ca,
    // verify-full.
    QString sslMode = QStringLiteral("prefer");

    // postgresql://user@host:port/database, as messages and the tool show it.
    QString toUrl() const;
};

// Whether text names a server rather than a file: it begins with
// postgresql:// or postgres://.
bool isServerUrl(const QString& text);

// Reads postgresql://user@host[:port]/database[?sslmode=...]. A password in
// the address is refused (it would show in the process list); so are a
// missing host, database or user, a port that is no number, and unknown
// query keys. On failure returns false with a text.
bool parseServerUrl(const QString& text, ServerAddress* address, QString* error);

// Whether value is one of libpq's sslmode values.
bool isValidSslMode(const QString& value);

}  // namespace tb
