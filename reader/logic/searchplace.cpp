/*
 * Picks the path of the search index: beside the database if that can be written, otherwise in the
 * user's cache folder.
 */
#include "reader/logic/searchplace.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStandardPaths>

namespace reader {

QString searchIndexPath(const QString& databaseFile, const QString& programFolder) {
    const QFileInfo db(!databaseFile.isEmpty() ? databaseFile
                                               : programFolder + QStringLiteral("/Tivalo.mdb"));
    // Only the last suffix is replaced: a.b.mdb gives a.b.search.
    const QString beside =
        db.absolutePath() + QLatin1Char('/') + db.completeBaseName() + QStringLiteral(".search");
    const QFileInfo index(beside);
    // An index already there must itself be writable; the folder's permission counts only while
    // there is none to overwrite.
    if (index.exists() ? index.isWritable() : QFileInfo(db.absolutePath()).isWritable())
        return beside;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    return cache + QStringLiteral("/search-") +
           QString::number(qHash(QDir::cleanPath(db.absolutePath())), 16) +
           QStringLiteral(".search");
}

}  // namespace reader
