/*
 * Reads a program's INI file into the password or the full place of its database.
 * databaseSettings() settles the engine first: a file database takes its key through
 * databasePassword(), while a server's keys are all read and then checked one by one. A refusal
 * comes back as text in error, so callers must look there before using the rest.
 */
#include "common/db/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tb {

QString databasePassword(const QString& programFolder, const QString& iniName) {
    const QString path = QDir(programFolder).filePath(iniName);
    if (!QFileInfo::exists(path))
        return QString::fromLatin1(kDefaultDatabasePassword);
    QSettings ini(path, QSettings::IniFormat);
    // The default stands in only for an absent key; DatabasePassword= with nothing after it gives
    // an empty password.
    return ini
        .value(QStringLiteral("DatabasePassword"), QString::fromLatin1(kDefaultDatabasePassword))
        .toString();
}

DatabaseSettings databaseSettings(const QString& programFolder, const QString& iniName) {
    DatabaseSettings s;
    const QString path = QDir(programFolder).filePath(iniName);
    if (!QFileInfo::exists(path)) {
        s.password = QString::fromLatin1(kDefaultDatabasePassword);
        return s;
    }
    QSettings ini(path, QSettings::IniFormat);
    // Case and outer spaces do not matter, and an empty Engine counts as sqlite.
    const QString engine = ini.value(QStringLiteral("Engine"), QStringLiteral("sqlite"))
                               .toString()
                               .trimmed()
                               .toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlite")) {
        s.password = databasePassword(programFolder, iniName);
        return s;
    }
    // Returns s as filled so far: after a bad Port, server is already true and the address holds
    // the rejected value.
    auto refuse = [&](const QString& why) {
        s.error = QStringLiteral("Настройки %1: %2").arg(iniName, why);
        return s;
    };
    if (engine != QLatin1String("postgresql"))
        return refuse(
            QStringLiteral("неизвестное значение Engine=%1 (возможны sqlite и postgresql).")
                .arg(engine));
    s.server = true;
    s.address.host = ini.value(QStringLiteral("Host")).toString().trimmed();
    s.address.database = ini.value(QStringLiteral("Database")).toString().trimmed();
    s.address.user = ini.value(QStringLiteral("User")).toString().trimmed();
    // Read without the file's default, which would otherwise be sent to the server as the user's
    // password.
    s.password = ini.value(QStringLiteral("DatabasePassword")).toString();
    const QString port = ini.value(QStringLiteral("Port"), 5432).toString().trimmed();
    bool ok = false;
    // Text such as abc clears ok, while 70000 converts and is refused by the range check.
    s.address.port = port.toInt(&ok);
    const QString ssl =
        ini.value(QStringLiteral("SslMode"), QStringLiteral("prefer")).toString().trimmed();
    s.address.sslMode = ssl;
    if (s.address.host.isEmpty())
        return refuse(QStringLiteral("не задан сервер (Host)."));
    if (s.address.database.isEmpty())
        return refuse(QStringLiteral("не задана база данных (Database)."));
    if (s.address.user.isEmpty())
        return refuse(QStringLiteral("не задан пользователь (User)."));
    if (!ok || s.address.port <= 0 || s.address.port > 65535)
        return refuse(QStringLiteral("неверный порт Port=%1.").arg(port));
    if (!isValidSslMode(ssl))
        return refuse(QStringLiteral("неизвестное значение SslMode=%1.").arg(ssl));
    return s;
}

}  // namespace tb
