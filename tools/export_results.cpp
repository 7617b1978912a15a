#include "tools/export_results.h"

#include <QTextStream>

#include "common/db/connection.h"
#include "common/db/serveraddress.h"
#include "common/results/resultsexport.h"

QString exportResultsUsage() {
    return QStringLiteral("  textbook-db export-results <база> <файл.xlsx|файл.csv>\n");
}

int exportResultsCommand(const QStringList& args, const QString& key) {
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << QStringLiteral("Использование:\n") << exportResultsUsage();
        return 2;
    }
    if (tb::exportFormatFor(args[1]) == tb::ExportFormat::Unknown) {
        err << "textbook-db: " << args[1] << ": нужен файл .xlsx или .csv" << Qt::endl;
        return 2;
    }
    tb::Connection c;
    // A file, or a server's postgresql://user@host[:port]/database (its
    // password, like a file's, from TEXTBOOK_DB_KEY).
    if (tb::isServerUrl(args[0])) {
        tb::ServerAddress address;
        QString error;
        if (!tb::parseServerUrl(args[0], &address, &error)) {
            err << "textbook-db: " << error << Qt::endl;
            return 1;
        }
        c.setServer(address, qEnvironmentVariable("TEXTBOOK_DB_KEY"));
    } else {
        c.setDatabase(args[0], key);
    }
    if (!c.open()) {
        err << "textbook-db: " << c.error() << Qt::endl;
        return 1;
    }
    QString error;
    if (!tb::exportResults(c, args[1], &error)) {
        err << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
