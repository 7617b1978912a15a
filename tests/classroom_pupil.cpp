// One PC of a classroom, for tst_classroom: opens the textbook as the reader
// does, waits for the word "go" on its input, then registers students
// through the sign-in's rules and stores their chapter tests' marks through
// the marks store, one grading a transaction, as the reader does. It says
// on its output what it stored:
//   student <id> <name>
//   mark <student id> <chapter> <level>
// and ends with 0, or with a message on its error output and another code.
//
//   classroom_pupil <database file | postgresql://...> <pc number> <students>
//                   <shared student id>
// A server's password comes in TEXTBOOK_DB_KEY.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/db/dataset.h"
#include "common/db/serveraddress.h"
#include "reader/logic/marksstore.h"
#include "reader/logic/signin.h"

namespace {

constexpr int kSharedChapters = 6;

int fail(const QString& what) {
    fprintf(stderr, "%s\n", qPrintable(what));
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString where = args[1];
    const int pc = args[2].toInt();
    const int students = args[3].toInt();
    const qint64 shared = args[4].toLongLong();

    tb::Connection c;
    if (tb::isServerUrl(where)) {
        tb::ServerAddress a;
        QString error;
        if (!tb::parseServerUrl(where, &a, &error))
            return fail(error);
        c.setServer(a, qEnvironmentVariable("TEXTBOOK_DB_KEY"));
    } else {
        c.setDatabase(where, QStringLiteral("vyrel"));
    }
    tb::Dataset users(&c), results(&c);
    users.setTable(QStringLiteral("Users"));
    results.setTable(QStringLiteral("Results"));
    results.setMaster(&users, QStringLiteral("id"), QStringLiteral("id_name"));
    if (!c.open() || !users.open() || !results.open())
        return fail(QStringLiteral("open: ") + (c.error().isEmpty() ? users.error() : c.error()));
    reader::SignInRules rules(users);
    reader::MarksStore store(c);

    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return fail(QStringLiteral("no go"));

    auto grade = [&](qint64 student, int chapter, int level) {
        reader::Grading g{student, QString::number(chapter), level, 100, 0};
        reader::GradingOutcome outcome;
        QString error;
        if (!store.store(g, &outcome, &error) || !outcome.markSet) {
            fail(QStringLiteral("mark %1 %2 %3: %4")
                     .arg(student)
                     .arg(chapter)
                     .arg(level)
                     .arg(error));
            return false;
        }
        out << "mark " << student << ' ' << chapter << ' ' << level << Qt::endl;
        return true;
    };
    // First all PCs at once on the classmate everybody grades: each PC one
    // level of each of his chapters, whose rows none of them has made yet.
    for (int chapter = 1; chapter <= kSharedChapters; ++chapter)
        if (!grade(shared, chapter, 1 + (pc + chapter) % 3))
            return 4;
    for (int s = 0; s < students; ++s) {
        const QString name = QStringLiteral("Ученик %1-%2").arg(pc).arg(s);
        QString message;
        if (rules.signIn(name, QStringLiteral("пароль"), &message) !=
            reader::SignInRules::Outcome::Registered)
            return fail(QStringLiteral("register %1: %2").arg(name, message));
        const qint64 id = users.fieldInt(QStringLiteral("id"));
        out << "student " << id << ' ' << name << Qt::endl;
        for (int chapter = 1; chapter <= 2; ++chapter)
            for (int level = 1; level <= 3; ++level)
                if (!grade(id, chapter, level))
                    return 4;
    }
    return 0;
}
