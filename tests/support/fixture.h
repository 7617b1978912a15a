#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <memory>

#include "common/connection.h"

namespace tbtest {

// A temporary program folder: a textbook database made by our own schema
// code, and whatever page files a case needs.
class ProgramFolder {
public:
    explicit ProgramFolder(const QString& dbName = QStringLiteral("Tivalo.mdb"),
                           const QString& key = QStringLiteral("vyrel"), bool withDatabase = true);
    bool isValid() const { return ok_; }
    // The folder as the programs see it: no trailing separator.
    QString path() const;
    QString dbPath() const;
    const QString& key() const { return key_; }
    // Writes a page below the folder; relative uses backslashes and begins
    // with one ("\Данные\a.htm"). Returns the full path.
    QString writePage(const QString& relative, const QString& title = QString(),
                      const QString& body = QStringLiteral("<p>текст</p>"));
    // Runs SQL on the database through a fresh connection (for seeding rows).
    bool exec(const QString& sql, const QVector<QVariant>& params = {});
    // A connection to the database, ready to open.
    std::unique_ptr<tb::Connection> connection() const;

private:
    QTemporaryDir dir_;
    QString dbName_;
    QString key_;
    bool ok_ = false;
};

}  // namespace tbtest
