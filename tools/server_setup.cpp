/*
 * Puts a course file onto a server as the command line asks. The options are taken out of the
 * arguments first, which leaves the course file and the server's address; the passwords are added
 * from the environment, and setUpCourse does the work with the filled request. Its pg_hba.conf
 * lines and notes are then printed to stdout. Wrong arguments or a bad address return 2, a failed
 * setup 1.
 */
#include "tools/server_setup.h"

#include <QTextStream>

#include "common/classroom/serversetup.h"
#include "common/db/serveraddress.h"
#include "common/db/settings.h"

QString serverSetupUsage() {
    return QStringLiteral(
        "  textbook-db server-setup <файл курса> postgresql://роль@сервер[:порт]/база\n"
        "              --pc-ini <Tivalo.ini> [--network <адрес в pg_hba.conf>]\n"
        "      ставит курс на сервер в новую базу данных: роли владельца, учеников и учителя,\n"
        "      права, функции входа и проверки тестов; пишет Tivalo.ini для компьютеров\n"
        "      учеников и печатает строки для pg_hba.conf. Пароли — только из окружения:\n"
        "      TEXTBOOK_DB_KEY (роль сервера), TEXTBOOK_DB_FILE_KEY (файл курса),\n"
        "      TEXTBOOK_ADMIN_PASSWORD (пароль на администрирование = пароль учителя).\n");
}

int serverSetupCommand(const QStringList& argsIn) {
    QTextStream err(stderr);
    QTextStream out(stdout);
    QStringList args = argsIn;
    tb::classroom::SetupRequest r;
    // Takes an option and its value out of args, wherever they stand: "course --pc-ini x.ini url"
    // becomes "course url". An absent option is no error and leaves value as it was; false means
    // the name came last, with nothing after it.
    const auto option = [&](const QString& name, QString* value) {
        const int i = args.indexOf(name);
        if (i < 0)
            return true;
        if (i + 1 >= args.size())
            return false;
        *value = args[i + 1];
        args.remove(i, 2);
        return true;
    };
    // The order matters: both options must be removed before the size is tested, and the size
    // tested before args[0] and args[1] are read. A repeated or unknown option stays in the list
    // and fails one of these tests. --network may be left out, --pc-ini may not.
    if (!option(QStringLiteral("--pc-ini"), &r.pcIni) ||
        !option(QStringLiteral("--network"), &r.network) || args.size() != 2 || r.pcIni.isEmpty() ||
        args[0].startsWith(QLatin1String("--")) || args[1].startsWith(QLatin1String("--"))) {
        err << QStringLiteral("Использование:\n") << serverSetupUsage() << Qt::flush;
        return 2;
    }
    r.sourceFile = args[0];
    QString error;
    // isServerUrl gives no text of its own, so an empty error here means that the argument isn't a
    // server address at all.
    if (!tb::isServerUrl(args[1]) || !tb::parseServerUrl(args[1], &r.server, &error)) {
        err << "textbook-db: "
            << (error.isEmpty()
                    ? QStringLiteral("«%1» — не адрес сервера postgresql://...").arg(args[1])
                    : error)
            << Qt::endl;
        return 2;
    }
    // Secrets come from the environment only: never the command line,
    // never printed.
    r.serverPassword = qEnvironmentVariable("TEXTBOOK_DB_KEY");
    // Unlike copy, an unset variable doesn't fall back on TEXTBOOK_DB_KEY, which is the server's
    // password here.
    r.fileKey = qEnvironmentVariableIsSet("TEXTBOOK_DB_FILE_KEY")
                    ? qEnvironmentVariable("TEXTBOOK_DB_FILE_KEY")
                    : QString::fromLatin1(tb::kDefaultDatabasePassword);
    r.adminPassword = qEnvironmentVariable("TEXTBOOK_ADMIN_PASSWORD");
    tb::classroom::SetupResult result;
    if (!tb::classroom::setUpCourse(r, &result, &error)) {
        err << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral(
               "Курс поставлен в базу данных «%1»; настройки для компьютеров учеников: %2")
               .arg(r.server.database, r.pcIni)
        << Qt::endl;
    // These lines are printed bare, ready to be pasted into the file; the notes carry a prefix
    // that tells them apart.
    out << QStringLiteral("Строки для pg_hba.conf:") << Qt::endl;
    for (const QString& line : result.hbaLines)
        out << line << Qt::endl;
    for (const QString& note : result.notes)
        out << QStringLiteral("Примечание: ") << note << Qt::endl;
    return 0;
}
