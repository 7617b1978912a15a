#include "tools/export_results.h"

#include <QTextStream>

#include "common/connection.h"
#include "common/resultsexport.h"

int exportResultsCommand(const QStringList& args, const QString& key) {
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: textbook-db export-results <file> <out.xlsx|out.csv>\n";
        return 2;
    }
    if (tb::exportFormatFor(args[1]) == tb::ExportFormat::Unknown) {
        err << "textbook-db: " << args[1] << ": нужен файл .xlsx или .csv" << Qt::endl;
        return 2;
    }
    tb::Connection c;
    c.setDatabase(args[0], key);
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
