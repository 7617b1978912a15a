#pragma once

#include <QString>

#include "common/db/serveraddress.h"

namespace tb {

// The settings of each program live in an optional INI file beside it
// (Tivalo.ini, Morvek.ini). Without the file or its keys the program opens
// its database file with the default password.
//
//   DatabasePassword  the file's password; on a server the password of User
//                     (empty there: libpq's own ways, such as a password file)
//   Engine            sqlite (the default) or postgresql
//   Host, Port (5432), Database, User, SslMode (prefer)   the server's
//
// The password is never logged or shown.
inline constexpr const char kDefaultDatabasePassword[] = "vyrel";

QString databasePassword(const QString& programFolder, const QString& iniName);

// Where a program's database is, as its INI file says.
struct DatabaseSettings {
    bool server = false;
    ServerAddress address;  // with server
    QString password;       // the file's key, or the server password
    // A Russian text when the keys cannot be used (an unknown Engine, a
    // server without Host, Database or User, a bad Port or SslMode).
    QString error;
};
DatabaseSettings databaseSettings(const QString& programFolder, const QString& iniName);

}  // namespace tb
