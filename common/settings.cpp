#include "common/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tb {

QString databasePassword(const QString& programFolder, const QString& iniName) {
    const QString path = QDir(programFolder).filePath(iniName);
    if (!QFileInfo::exists(path))
        return QString::fromLatin1(kDefaultDatabasePassword);
    QSettings ini(path, QSettings::IniFormat);
    // The default password stands in only for a missing key; a key present with no value gives an
    // empty password.
    return ini
        .value(QStringLiteral("DatabasePassword"), QString::fromLatin1(kDefaultDatabasePassword))
        .toString();
}

}  // namespace tb
