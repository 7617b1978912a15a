#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/pagepaths.h"
#include "common/schema.h"

namespace tbtest {

ProgramFolder::ProgramFolder(const QString& dbName, const QString& key, bool withDatabase)
    : dbName_(dbName), key_(key) {
    ok_ = dir_.isValid();
    if (ok_ && withDatabase) {
        QString error;
        ok_ = tb::createDatabase(dbPath(), key_, &error);
        if (!ok_)
            qWarning("fixture: %s", qPrintable(error));
    }
}

QString ProgramFolder::path() const {
    return tb::stripTrailingSeparator(dir_.path());
}

QString ProgramFolder::dbPath() const {
    return QDir(dir_.path()).filePath(dbName_);
}

QString ProgramFolder::writePage(const QString& relative, const QString& title,
                                 const QString& body) {
    const QString full = tb::resolvePage(path(), relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">");
    if (!title.isEmpty())
        html += QStringLiteral("<title>%1</title>").arg(title);
    html += QStringLiteral("</head><body>%1</body></html>").arg(body);
    f.write(html.toUtf8());
    return full;
}

bool ProgramFolder::exec(const QString& sql, const QVector<QVariant>& params) {
    auto c = connection();
    if (!c->open()) {
        qWarning("fixture: %s", qPrintable(c->error()));
        return false;
    }
    if (!c->exec(sql, params)) {
        qWarning("fixture: %s", qPrintable(c->error()));
        return false;
    }
    return true;
}

std::unique_ptr<tb::Connection> ProgramFolder::connection() const {
    auto c = std::make_unique<tb::Connection>();
    c->setDatabase(dbPath(), key_);
    return c;
}

}  // namespace tbtest
