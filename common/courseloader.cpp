/*
 * Writes one course, given as a JSON object, into the database in a single transaction: the
 * administrator password, chapters, topics and problems, test questions, then students with their
 * results. A running ok flag ties the steps together: after the first failure no further statement
 * is executed, and the end of the function either commits everything or rolls it all back. The
 * message of that first failure is what the caller finds in error, which may be null.
 */
#include "common/courseloader.h"

#include <QJsonArray>
#include <QVariant>

#include "common/answers.h"
#include "common/connection.h"
#include "common/passwords.h"

namespace tb {

namespace {
// Gives SQL NULL for anything that is not a JSON number: a missing key, a null, and also a number
// written as text, such as "3".
QVariant intOrNull(const QJsonValue& v) {
    if (v.isDouble())
        return QVariant::fromValue<qint64>(v.toInteger());
    return {};
}

}  // namespace

bool loadCourse(Connection& c, const QJsonObject& course, QString* error) {
    auto run = [&](const QString& sql, const QVector<QVariant>& p) {
        if (!c.exec(sql, p)) {
            if (error)
                *error = c.error();
            return false;
        }
        return true;
    };
    // A password whose stored form cannot be made is not stored at all.
    auto hashed = [&](const QJsonValue& password, QVariant* stored) {
        QString hashError;
        const QString h = PasswordHash(password.toString(), &hashError);
        if (h.isEmpty()) {
            if (error)
                *error = hashError;
            return false;
        }
        *stored = h;
        return true;
    };
    if (!c.begin()) {
        if (error)
            *error = c.error();
        return false;
    }
    QVariant adminPass;
    // The hash is made first, so a password that cannot be hashed stops the chain before the
    // DELETE. Only Adm is emptied here; rows for the other tables are added to what those already
    // hold.
    bool ok = hashed(course.value(QStringLiteral("admin_password")), &adminPass) &&
              run(QStringLiteral("DELETE FROM Adm"), {}) &&
              run(QStringLiteral("INSERT INTO Adm (admpass) VALUES (?1)"), {adminPass});
    for (const QJsonValue& v : course.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject o = v.toObject();
        // Testing ok before run skips the statement once something has failed, which also keeps
        // the first error message from being replaced.
        ok = ok && run(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?1, ?2)"),
                       {intOrNull(o.value(QStringLiteral("nomer"))),
                        o.value(QStringLiteral("nazvanie")).toString()});
    }
    // Topics and problems have the same columns, so one loop serves both; each pair is the JSON
    // key and the table it fills.
    const std::pair<const char*, const char*> lists[] = {{"topics", "Tema"},
                                                         {"problems", "Zadacha"}};
    for (const auto& [key, table] : lists) {
        for (const QJsonValue& v : course.value(QLatin1String(key)).toArray()) {
            const QJsonObject o = v.toObject();
            // A table name cannot be a bound parameter, so arg puts it in place of %1. The marks
            // ?1 to ?4 stay in the SQL for the bound values.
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
        // Leaving here after an earlier failure matters because the answer check below writes to
        // error by itself, without going through run.
        if (!ok)
            break;
        const QJsonObject o = v.toObject();
        // The reader grades against one of its five answer letters; any other
        // stored answer would make the question impossible to answer right.
        const QString given = o.value(QStringLiteral("otvet")).toString();
        // The normalized letter is what gets stored, not the text as given; the given text is kept
        // for the message.
        const QString answer = normalizeAnswerLetter(given);
        if (answer.isEmpty()) {
            if (error)
                *error = QStringLiteral("Вопрос %1 главы %2 (уровень %3, вариант %4): %5")
                             .arg(o.value(QStringLiteral("nomer")).toVariant().toString(),
                                  o.value(QStringLiteral("chapter")).toVariant().toString(),
                                  o.value(QStringLiteral("level")).toVariant().toString(),
                                  o.value(QStringLiteral("variant")).toVariant().toString(),
                                  answerLetterMessage(given));
            ok = false;
            break;
        }
        // A plain assignment is enough, since the check at the top of the loop guarantees that ok
        // is still true here.
        ok = run(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, "
                                "Otvet) VALUES (?1, ?2, ?3, ?4, ?5)"),
                 {intOrNull(o.value(QStringLiteral("chapter"))),
                  intOrNull(o.value(QStringLiteral("level"))),
                  intOrNull(o.value(QStringLiteral("variant"))),
                  intOrNull(o.value(QStringLiteral("nomer"))), answer});
    }
    for (const QJsonValue& v : course.value(QStringLiteral("students")).toArray()) {
        const QJsonObject o = v.toObject();
        QVariant pass;
        ok = ok && hashed(o.value(QStringLiteral("password")), &pass) &&
             run(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?1, ?2)"),
                 {o.value(QStringLiteral("name")).toString(), pass});
        // Must be read before the results are inserted, because each insert changes the last row
        // id. If the student was not inserted the value is meaningless, but ok is then false and
        // nothing uses it.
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
    // The rollback also brings back the administrator row deleted at the start, so a failed load
    // does not cost the old password.
    if (!ok) {
        c.rollback();
        return false;
    }
    if (!c.commit()) {
        if (error)
            *error = c.error();
        return false;
    }
    return true;
}

}  // namespace tb
