/*
 * Turns a parsed JSON course into database rows inside one transaction. loadCourse begins it, runs
 * the CourseLoad steps one after another until one returns false, and then commits or rolls back.
 * The steps pass their SQL through one helper that records the database's own message, and report
 * refused data through another, so both kinds of failure reach the caller in the same error text.
 * On success that text is left as it was.
 */
#include "common/course/courseloader.h"

#include <QJsonArray>
#include <QVariant>

#include "common/course/answers.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"

namespace tb {

namespace {

// A JSON number becomes a 64-bit integer, and anything else, such as an absent field or the text
// "3", an empty QVariant. A number with a fraction has no integer form: 2.5 gives 0, not 2.
QVariant intOrNull(const QJsonValue& v) {
    if (v.isDouble())
        return QVariant::fromValue<qint64>(v.toInteger());
    return {};
}

// One load inside the caller's transaction: each step adds its rows or
// fails with *error set, and the caller rolls everything back.
class CourseLoad {
public:
    // Keeps the connection and the error pointer without owning them, so both must outlive the
    // object; error may be null.
    CourseLoad(Connection& c, QString* error) : c_(c), error_(error) {}

    // The password is hashed before the old row is deleted, so a failed hash ends the step before
    // any SQL runs. Deleting first leaves the new row as the table's only one.
    bool admin(const QJsonValue& password) {
        QVariant stored;
        return hashed(password, &stored) && run(QStringLiteral("DELETE FROM Adm"), {}) &&
               run(QStringLiteral("INSERT INTO Adm (admpass) VALUES (?1)"), {stored});
    }

    bool chapters(const QJsonArray& list) {
        // An element that is not an object reads as an empty one: its number is passed as an empty
        // QVariant and its title as empty text, and the database decides whether to take the row.
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            if (!run(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?1, ?2)"),
                     {intOrNull(o.value(QStringLiteral("nomer"))),
                      o.value(QStringLiteral("nazvanie")).toString()}))
                return false;
        }
        return true;
    }

    // Topics or problems: both lists have the same columns.
    bool pages(const QJsonArray& list, const QString& table) {
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            // The table name is put in with arg because an SQL parameter can stand only for a
            // value. The ?1 to ?4 marks are not arg's placeholders and pass through unchanged.
            if (!run(QStringLiteral("INSERT INTO %1 (NomerGlavy, Nomer, Nazvanie, File) "
                                    "VALUES (?1, ?2, ?3, ?4)")
                         .arg(table),
                     {intOrNull(o.value(QStringLiteral("chapter"))),
                      intOrNull(o.value(QStringLiteral("nomer"))),
                      o.value(QStringLiteral("nazvanie")).toString(),
                      o.value(QStringLiteral("file")).toString()}))
                return false;
        }
        return true;
    }

    bool questions(const QJsonArray& list) {
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            // The reader grades against one of its five answer letters; any
            // other stored answer would make the question impossible to
            // answer right.
            const QString given = o.value(QStringLiteral("otvet")).toString();
            const QString answer = normalizeAnswerLetter(given);
            // toVariant turns a numeric field into text for the message, so 3 shows as "3" and a
            // missing field as nothing. Giving all five texts to one arg call fills them in a
            // single pass, so a "%1" inside a wrong answer is not taken for a placeholder.
            if (answer.isEmpty())
                return fail(QStringLiteral("Вопрос %1 главы %2 (уровень %3, вариант %4): %5")
                                .arg(o.value(QStringLiteral("nomer")).toVariant().toString(),
                                     o.value(QStringLiteral("chapter")).toVariant().toString(),
                                     o.value(QStringLiteral("level")).toVariant().toString(),
                                     o.value(QStringLiteral("variant")).toVariant().toString(),
                                     answerLetterMessage(given)));
            if (!run(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, "
                                    "Otvet) VALUES (?1, ?2, ?3, ?4, ?5)"),
                     {intOrNull(o.value(QStringLiteral("chapter"))),
                      intOrNull(o.value(QStringLiteral("level"))),
                      intOrNull(o.value(QStringLiteral("variant"))),
                      intOrNull(o.value(QStringLiteral("nomer"))), answer}))
                return false;
        }
        return true;
    }

    bool students(const QJsonArray& list) {
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            QVariant pass;
            // Each student costs a full Argon2 run while the transaction is open, so a class of 30
            // means 30 runs besides the administrator's.
            if (!hashed(o.value(QStringLiteral("password")), &pass) ||
                !run(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?1, ?2)"),
                     {o.value(QStringLiteral("name")).toString(), pass}))
                return false;
            // Taken before the marks are inserted, since each of those inserts makes a newer last
            // row; all the student's marks refer to this id.
            const qint64 id = c_.lastInsertRowId();
            for (const QJsonValue& r : o.value(QStringLiteral("results")).toArray()) {
                const QJsonObject m = r.toObject();
                // A mark missing from the data goes in as an empty value and so stays distinct
                // from a mark of 0.
                if (!run(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, "
                                        "Tur3, Itog) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                         {id, intOrNull(m.value(QStringLiteral("chapter"))),
                          intOrNull(m.value(QStringLiteral("tur1"))),
                          intOrNull(m.value(QStringLiteral("tur2"))),
                          intOrNull(m.value(QStringLiteral("tur3"))),
                          intOrNull(m.value(QStringLiteral("itog")))}))
                    return false;
            }
        }
        return true;
    }

private:
    // Returns false whatever happens, so that a step can record its message and leave in one
    // statement.
    bool fail(const QString& text) {
        if (error_)
            *error_ = text;
        return false;
    }

    bool run(const QString& sql, const QVector<QVariant>& params) {
        // The connection's message is read only when exec has failed, and copied at once, before
        // the rollback in loadCourse can touch the connection.
        return c_.exec(sql, params) || fail(c_.error());
    }

    // A password whose stored form cannot be made is not stored at all.
    bool hashed(const QJsonValue& password, QVariant* stored) {
        QString hashError;
        const QString h = PasswordHash(password.toString(), &hashError);
        // Empty text is a sure sign of failure: even an empty password hashes to non-empty text.
        // *stored is written only on success.
        if (h.isEmpty())
            return fail(hashError);
        *stored = h;
        return true;
    }

    Connection& c_;
    QString* error_;
};

}  // namespace

bool loadCourse(Connection& c, const QJsonObject& course, QString* error) {
    // No transaction is open if this fails, so there is nothing to roll back.
    if (!c.begin()) {
        if (error)
            *error = c.error();
        return false;
    }
    CourseLoad load(c, error);
    // A key that is absent or holds no array gives an empty list, and its step then succeeds
    // without adding rows.
    const auto list = [&course](const char* key) {
        return course.value(QLatin1String(key)).toArray();
    };
    // The && chain fixes the order and stops at the first failure, so the error text is that of
    // the step that failed.
    const bool ok = load.admin(course.value(QStringLiteral("admin_password"))) &&
                    load.chapters(list("chapters")) &&
                    load.pages(list("topics"), QStringLiteral("Tema")) &&
                    load.pages(list("problems"), QStringLiteral("Zadacha")) &&
                    load.questions(list("questions")) && load.students(list("students"));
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
