#pragma once

#include <QString>

namespace tb {

// The one setting of each program: the password of the database file itself.
// It lives in an optional INI file beside the program (Tivalo.ini, Morvek.ini),
// key DatabasePassword; without the file or the key the default applies.
// The value is never logged or shown.
inline constexpr const char kDefaultDatabasePassword[] = "vyrel";

QString databasePassword(const QString& programFolder, const QString& iniName);

}  // namespace tb
