/*
 * Adds the attempt log to a textbook that has none. The database is opened and asked for the log
 * first, and upgradeSchema runs only when it is missing, so a repeated run changes nothing and
 * still returns 0. Wrong arguments or an unusable address return 2, a failed opening or upgrade 1.
 */
#include "tools/upgrade_command.h"

#include <QTextStream>

#include "common/db/connection.h"
#include "common/db/opentextbook.h"
#include "common/db/schema.h"

QString upgradeUsage() {
    return QStringLiteral("  textbook-db upgrade <база>\n");
}

int upgradeCommand(const QStringList& args, const QString& key) {
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << QStringLiteral("Использование:\n") << upgradeUsage();
        return 2;
    }
    tb::TextbookPlace place;
    QString error;
    if (!tb::placeFromArgument(args[0], key, qEnvironmentVariable("TEXTBOOK_DB_KEY"), &place,
                               &error)) {
        err << "textbook-db: " << error << Qt::endl;
        return 2;
    }
    tb::Connection c;
    // NoFile gets its own text here, while Refused prints what openTextbook left in error.
    switch (tb::openTextbook(c, place, &error)) {
        case tb::OpenOutcome::Opened:
            break;
        case tb::OpenOutcome::NoFile:
            err << "textbook-db: " << QStringLiteral("нет файла «%1».").arg(args[0]) << Qt::endl;
            return 1;
        case tb::OpenOutcome::Refused:
            err << "textbook-db: " << error << Qt::endl;
            return 1;
    }
    QTextStream out(stdout);
    if (tb::hasAttemptLog(c)) {
        out << QStringLiteral("«%1»: журнал попыток уже есть, ничего не изменено.")
                   .arg(c.databasePath())
            << Qt::endl;
        return 0;
    }
    if (!tb::upgradeSchema(c, &error)) {
        // Both values go into one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        err << "textbook-db: " << QStringLiteral("«%1»: %2").arg(c.databasePath(), error)
            << Qt::endl;
        return 1;
    }
    out << QStringLiteral("«%1»: журнал попыток добавлен.").arg(c.databasePath()) << Qt::endl;
    return 0;
}
