/*
 * Writes a textbook's results into a workbook or a CSV file. The argument count and the output
 * name are checked before the database is opened, so a wrong output name costs no connection.
 * Error text goes to stderr; the exit code is 2 for those two checks and 1 for whatever fails
 * later, an unusable database address included.
 */
#include "tools/export_results.h"

#include <QTextStream>

#include "common/db/connection.h"
#include "common/db/opentextbook.h"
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
    tb::TextbookPlace place;
    QString error;
    // main has already put the programs' default into key when TEXTBOOK_DB_KEY is empty. The
    // server's password is therefore read afresh: unset, it stays empty instead of becoming that
    // default.
    if (!tb::placeFromArgument(args[0], key, qEnvironmentVariable("TEXTBOOK_DB_KEY"), &place,
                               &error)) {
        err << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    switch (tb::openTextbook(c, place, &error)) {
        case tb::OpenOutcome::Opened:
            break;
        case tb::OpenOutcome::NoFile:
            err << "textbook-db: " << QStringLiteral("файл базы данных «%1» не найден").arg(args[0])
                << Qt::endl;
            return 1;
        case tb::OpenOutcome::Refused:
            err << "textbook-db: " << error << Qt::endl;
            return 1;
    }
    if (!tb::exportResults(c, args[1], &error)) {
        err << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
