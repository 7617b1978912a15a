// textbook-db: makes textbook databases outside the programs.
//
//   textbook-db create <file>               a new, empty textbook database
//   textbook-db load <file> <course.json>   adds the rows of readable course data
//
// The database password is read from the environment variable
// TEXTBOOK_DB_KEY (so it does not show in the process list); without it the
// programs' default applies.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "common/connection.h"
#include "common/passwords.h"
#include "common/schema.h"
#include "common/settings.h"

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

QVariant intOrNull(const QJsonValue& v) {
    if (v.isDouble())
        return QVariant::fromValue<qint64>(v.toInteger());
    return {};
}

bool load(tb::Connection& c, const QJsonObject& course) {
    auto run = [&](const QString& sql, const QVector<QVariant>& p) {
        if (!c.exec(sql, p)) {
            err() << "textbook-db: " << c.error() << Qt::endl;
            return false;
        }
        return true;
    };
    if (!c.begin()) {
        err() << "textbook-db: " << c.error() << Qt::endl;
        return false;
    }
    bool ok = run(QStringLiteral("DELETE FROM Adm"), {}) &&
              run(QStringLiteral("INSERT INTO Adm (admpass) VALUES (?1)"),
                  {tb::PasswordHash(course.value(QStringLiteral("admin_password")).toString())});
    for (const QJsonValue& v : course.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject o = v.toObject();
        ok = ok && run(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?1, ?2)"),
                       {intOrNull(o.value(QStringLiteral("nomer"))),
                        o.value(QStringLiteral("nazvanie")).toString()});
    }
    const std::pair<const char*, const char*> lists[] = {{"topics", "Tema"},
                                                         {"problems", "Zadacha"}};
    for (const auto& [key, table] : lists) {
        for (const QJsonValue& v : course.value(QLatin1String(key)).toArray()) {
            const QJsonObject o = v.toObject();
            ok = ok && run(QStringLiteral("INSERT INTO %1 (NomerGlavy, Nomer, Nazvanie, File) "
                                          "VALUES (?1, ?2, ?3, ?4)")
                               .arg(QLatin1String(table)),
                           {intOrNull(o.value(QStringLiteral("chapter"))),
                            intOrNull(o.value(QStringLiteral("nomer"))),
                            o.value(QStringLiteral("nazvanie")).toString(),
                            o.value(QStringLiteral("file")).toString()});
        }
    }
    for (const QJsonValue& v : course.value(QStringLiteral("questions")).toArray()) {
        const QJsonObject o = v.toObject();
        ok = ok && run(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, "
                                      "Otvet) VALUES (?1, ?2, ?3, ?4, ?5)"),
                       {intOrNull(o.value(QStringLiteral("chapter"))),
                        intOrNull(o.value(QStringLiteral("level"))),
                        intOrNull(o.value(QStringLiteral("variant"))),
                        intOrNull(o.value(QStringLiteral("nomer"))),
                        o.value(QStringLiteral("otvet")).toString()});
    }
    for (const QJsonValue& v : course.value(QStringLiteral("students")).toArray()) {
        const QJsonObject o = v.toObject();
        ok = ok && run(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?1, ?2)"),
                       {o.value(QStringLiteral("name")).toString(),
                        tb::PasswordHash(o.value(QStringLiteral("password")).toString())});
        const qint64 id = c.lastInsertRowId();
        for (const QJsonValue& r : o.value(QStringLiteral("results")).toArray()) {
            const QJsonObject m = r.toObject();
            ok = ok && run(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, "
                                          "Tur3, Itog) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                           {id, intOrNull(m.value(QStringLiteral("chapter"))),
                            intOrNull(m.value(QStringLiteral("tur1"))),
                            intOrNull(m.value(QStringLiteral("tur2"))),
                            intOrNull(m.value(QStringLiteral("tur3"))),
                            intOrNull(m.value(QStringLiteral("itog")))});
        }
    }
    if (!ok) {
        c.rollback();
        return false;
    }
    if (!c.commit()) {
        err() << "textbook-db: " << c.error() << Qt::endl;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString key = qEnvironmentVariable("TEXTBOOK_DB_KEY");
    if (key.isEmpty())
        key = QString::fromLatin1(tb::kDefaultDatabasePassword);

    if (args.size() == 3 && args[1] == QLatin1String("create")) {
        QString error;
        if (!tb::createDatabase(args[2], key, &error)) {
            err() << "textbook-db: " << error << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("load")) {
        QFile f(args[3]);
        if (!f.open(QIODevice::ReadOnly)) {
            err() << "textbook-db: " << args[3] << ": " << f.errorString() << Qt::endl;
            return 1;
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
        if (!doc.isObject()) {
            err() << "textbook-db: " << args[3] << ": " << pe.errorString() << Qt::endl;
            return 1;
        }
        tb::Connection c;
        c.setDatabase(args[2], key);
        if (!c.open()) {
            err() << "textbook-db: " << c.error() << Qt::endl;
            return 1;
        }
        return load(c, doc.object()) ? 0 : 1;
    }
    err() << "usage: textbook-db create <file>\n"
             "       textbook-db load <file> <course.json>\n"
             "The database password is taken from TEXTBOOK_DB_KEY (default: the programs' own).\n";
    return 2;
}
