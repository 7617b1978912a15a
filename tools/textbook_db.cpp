// textbook-db: makes textbook databases outside the programs.
//
//   textbook-db create <file>               a new, empty textbook database
//   textbook-db load <file> <course.json>   adds the rows of readable course data
//   textbook-db export-results <file> <out.xlsx|out.csv>
//                                           the journal and the attempt log
//   textbook-db import-questions ...        see content_commands.h
//   textbook-db check <file>                lists what is wrong with a course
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
#include "common/courseloader.h"
#include "common/schema.h"
#include "common/settings.h"
#include "tools/export_results.h"
#include "tools/content_commands.h"

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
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
        QString error;
        if (!tb::loadCourse(c, doc.object(), &error)) {
            err() << "textbook-db: " << error << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (args.size() >= 2 && args[1] == QLatin1String("export-results"))
        return exportResultsCommand(args.mid(2), key);
    if (args.size() >= 2 && args[1] == QLatin1String("import-questions"))
        return tbtool::importQuestions(args.mid(2), key);
    if (args.size() >= 2 && args[1] == QLatin1String("check"))
        return tbtool::checkCourse(args.mid(2), key);
    err() << "usage: textbook-db create <file>\n"
             "       textbook-db load <file> <course.json>\n"
             "       textbook-db export-results <file> <out.xlsx|out.csv>\n"
          << tbtool::contentUsage()
          << "The database password is taken from TEXTBOOK_DB_KEY (default: the programs' own).\n";
    return 2;
}
