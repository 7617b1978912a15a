// textbook-db: makes textbook databases outside the programs.
//
//   textbook-db create <db>                 a new, empty textbook database
//   textbook-db load <db> <course.json>     adds the rows of readable course data
//   textbook-db copy [--replace] <src> <dst>
//                                           the whole textbook from one database
//                                           into another, checked
//
// <db> is a file path or a server's postgresql://user@host[:port]/database.
// On a server the database must exist (made by its administrator); create
// makes the tables in it.
//   textbook-db export-results <db> <out.xlsx|out.csv>
//                                           the journal and the attempt log
//   textbook-db import-questions ...        see content_commands.h
//   textbook-db check <file>                lists what is wrong with a course
//   textbook-db upgrade <db>                adds the attempt log to an older one
//   textbook-db server-setup ...            a course onto a school's server (server_setup.h)
//
// Passwords are read from the environment (so they do not show in the
// process list), never from the command line: TEXTBOOK_DB_KEY is a file's
// password (without it the programs' default applies) and a server's (without
// it libpq's own ways, such as ~/.pgpass). A copy between a file and a server
// takes the file's password from TEXTBOOK_DB_FILE_KEY when that is set.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "common/course/courseloader.h"
#include "common/db/connection.h"
#include "common/db/dbcopy.h"
#include "common/db/opentextbook.h"
#include "common/db/schema.h"
#include "common/db/serveraddress.h"
#include "common/db/settings.h"
#include "tools/content_commands.h"
#include "tools/export_results.h"
#include "tools/page_commands.h"
#include "tools/server_setup.h"
#include "tools/upgrade_command.h"

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Points c at a file or a server; false (with the text written) for an
// address that cannot be used.
bool pointAt(tb::Connection& c, const QString& where, const QString& fileKey) {
    tb::TextbookPlace place;
    QString error;
    if (!tb::placeFromArgument(where, fileKey, qEnvironmentVariable("TEXTBOOK_DB_KEY"), &place,
                               &error)) {
        err() << "textbook-db: " << error << Qt::endl;
        return false;
    }
    tb::pointAt(c, place);
    return true;
}

// A new, empty textbook at where: a new file, or the tables in an existing
// (empty) database on a server.
bool createAt(const QString& where, const QString& fileKey, QString* error) {
    if (!tb::isServerUrl(where))
        return tb::createDatabase(where, fileKey, error);
    tb::ServerAddress a;
    if (!tb::parseServerUrl(where, &a, error))
        return false;
    return tb::createServerDatabase(a, qEnvironmentVariable("TEXTBOOK_DB_KEY"), error);
}

// Whether two names lead to one database: the same file, through any path
// or link, or the same database of the same server.
bool sameDatabase(const QString& a, const QString& b) {
    if (tb::isServerUrl(a) != tb::isServerUrl(b))
        return false;
    if (!tb::isServerUrl(a)) {
        const QString file = QFileInfo(a).canonicalFilePath();
        return !file.isEmpty() && file == QFileInfo(b).canonicalFilePath();
    }
    tb::ServerAddress sa, sb;
    QString error;
    return tb::parseServerUrl(a, &sa, &error) && tb::parseServerUrl(b, &sb, &error) &&
           sa.host == sb.host && sa.port == sb.port && sa.database == sb.database;
}

const char kCopyUsage[] = "  textbook-db copy [--replace] <откуда> <куда>\n";

int copyCommand(QStringList args, const QString& fileKey) {
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--"))) {
        err() << QStringLiteral("Использование:\n") << QString::fromUtf8(kCopyUsage) << Qt::flush;
        return 2;
    }
    // A copy onto its own source is no copy at all; whoever asks for one
    // meant another target.
    if (sameDatabase(args[0], args[1])) {
        err() << "textbook-db: "
              << QStringLiteral(
                     "«%1» и «%2» — одна и та же база данных: копия в саму себя "
                     "не делается.")
                     .arg(args[0], args[1])
              << Qt::endl;
        return 2;
    }
    tb::Connection source, target;
    if (!pointAt(source, args[0], fileKey) || !pointAt(target, args[1], fileKey))
        return 2;
    if (!source.open()) {
        err() << "textbook-db: " << source.error() << Qt::endl;
        return 1;
    }
    // A target that does not exist yet (a new file, a server database
    // without tables) is made first, and taken away again when the copy
    // fails, so that a failed copy leaves nothing behind.
    bool made = false;
    if (!target.open()) {
        const QString why = target.error();
        const bool missingFile = !target.isServer() && !QFile::exists(args[1]);
        const bool noTables =
            target.isServer() && why.contains(QStringLiteral("нет таблиц")) &&
            why.contains(QStringLiteral("Glava, Tema, Zadacha, Test, Users, Results, Adm"));
        QString error;
        if (!(missingFile || noTables)) {
            err() << "textbook-db: " << why << Qt::endl;
            return 1;
        }
        if (!createAt(args[1], fileKey, &error) || !target.open()) {
            err() << "textbook-db: " << (error.isEmpty() ? target.error() : error) << Qt::endl;
            return 1;
        }
        made = true;
    }
    QString error;
    if (!tb::copyDatabase(source, target, replace, &error)) {
        if (made && !target.isServer()) {
            target.close();
            QFile::remove(args[1]);
        } else if (made) {
            tb::Transaction drop(target);
            bool ok = drop.isActive();
            for (const QString& table : tb::copiedTables())
                ok = ok &&
                     target.exec(QStringLiteral("DROP TABLE %1").arg(target.quoteIdent(table)));
            if (ok)
                drop.commit();
        }
        err() << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout)
        << QStringLiteral("Скопировано: %1 -> %2").arg(source.databasePath(), target.databasePath())
        << Qt::endl;
    return 0;
}

QString usageText() {
    return QStringLiteral(
               "Использование:\n"
               "  textbook-db create <база>\n"
               "  textbook-db load <база> <курс.json>\n") +
           QString::fromUtf8(kCopyUsage) + exportResultsUsage() + tbtool::contentUsage() +
           tbtool::pageUsage() + upgradeUsage() + serverSetupUsage() +
           QStringLiteral(
               "<база> (и <откуда>, <куда>) — файл или адрес сервера\n"
               "postgresql://пользователь@сервер[:порт]/база; <файл> — только файл.\n"
               "Пароль базы данных берётся из переменной TEXTBOOK_DB_KEY (без неё у файла —\n"
               "пароль программ, у сервера — файл паролей libpq); при копировании между файлом\n"
               "и сервером пароль файла — из TEXTBOOK_DB_FILE_KEY, если она задана.\n");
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
        if (!createAt(args[2], key, &error)) {
            err() << "textbook-db: " << error << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("load")) {
        // The system's and Qt's words (in English as often as not) follow
        // the Russian ones.
        QFile f(args[3]);
        if (!f.open(QIODevice::ReadOnly)) {
            err() << "textbook-db: "
                  << QStringLiteral("не удалось прочитать файл курса «%1» (%2).")
                         .arg(args[3], f.errorString())
                  << Qt::endl;
            return 1;
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
        if (!doc.isObject()) {
            err() << "textbook-db: "
                  << (pe.error != QJsonParseError::NoError
                          ? QStringLiteral("файл курса «%1» — не JSON: ошибка в символе %2 (%3).")
                                .arg(args[3])
                                .arg(pe.offset)
                                .arg(pe.errorString())
                          : QStringLiteral("в файле курса «%1» нет объекта курса.").arg(args[3]))
                  << Qt::endl;
            return 1;
        }
        tb::Connection c;
        if (!pointAt(c, args[2], key))
            return 2;
        if (!c.open()) {
            err() << "textbook-db: " << c.error() << Qt::endl;
            return 1;
        }
        QString error;
        if (!tb::loadCourse(c, doc.object(), &error)) {
            err() << "textbook-db: " << error << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (args.size() >= 2 && args[1] == QLatin1String("copy")) {
        const QString fileKey = qEnvironmentVariableIsSet("TEXTBOOK_DB_FILE_KEY")
                                    ? qEnvironmentVariable("TEXTBOOK_DB_FILE_KEY")
                                    : key;
        return copyCommand(args.mid(2), fileKey);
    }
    if (args.size() >= 2 && args[1] == QLatin1String("export-results"))
        return exportResultsCommand(args.mid(2), key);
    if (args.size() >= 2 && args[1] == QLatin1String("import-questions"))
        return tbtool::importQuestions(args.mid(2), key);
    if (args.size() >= 2 && args[1] == QLatin1String("check"))
        return tbtool::checkCourse(args.mid(2), key);
    if (args.size() >= 2 && args[1] == QLatin1String("page"))
        return tbtool::renderPage(args.mid(2));
    if (args.size() >= 2 && args[1] == QLatin1String("pages"))
        return tbtool::renderPages(args.mid(2));
    if (args.size() >= 2 && args[1] == QLatin1String("upgrade"))
        return upgradeCommand(args.mid(2), key);
    if (args.size() >= 2 && args[1] == QLatin1String("server-setup"))
        return serverSetupCommand(args.mid(2));
    if (args.size() == 2 &&
        (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"))) {
        QTextStream(stdout) << usageText();
        return 0;
    }
    static const QStringList commands = {
        "create", "load",    "copy", "export-results", "import-questions",
        "check",  "upgrade", "page", "pages",          "server-setup"};
    if (args.size() >= 2 && !commands.contains(args[1]))
        err() << "textbook-db: " << QStringLiteral("нет такой команды: «%1».").arg(args[1])
              << Qt::endl;
    err() << usageText();
    return 2;
}
