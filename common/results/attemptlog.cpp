#include "common/results/attemptlog.h"

#include <QVariant>

#include <algorithm>

#include "common/db/connection.h"
#include "common/db/schema.h"

namespace tb {

namespace {

const QString kChapterKind = QStringLiteral("chapter");
const QString kFinalKind = QStringLiteral("final");

// Answers per multi-row insert: 5 placeholders each.
constexpr int kAnswersPerInsert = 50;

QVariant optionalValue(const std::optional<qint64>& v) {
    return v ? QVariant::fromValue<qint64>(*v) : QVariant();
}

bool failWith(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

}  // namespace

QVector<AttemptAnswer> answersFromTest(const QStringList& questionIds,
                                       const QStringList& givenAnswers,
                                       const QStringList& rightAnswers) {
    QVector<AttemptAnswer> answers;
    answers.reserve(questionIds.size());
    for (int i = 0; i < questionIds.size(); ++i) {
        bool ok = false;
        const qint64 id = questionIds[i].toLongLong(&ok);
        if (!ok)
            continue;
        AttemptAnswer a;
        a.questionId = id;
        const QString given = givenAnswers.value(i);
        // "-" is the test's mark for a question left unanswered.
        if (given != QLatin1String("-"))
            a.given = given;
        a.right = rightAnswers.value(i);
        answers.push_back(a);
    }
    return answers;
}

QString attemptTimeText(const QDateTime& taken) {
    return taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool storeAttempt(Connection& c, Attempt& attempt, QString* error) {
    // A textbook without the log keeps no attempts; the marks stored beside
    // this one are stored all the same.
    if (!hasAttemptLog(c)) {
        attempt.id = 0;
        return true;
    }
    // The key: the largest plus one. The caller's write transaction holds the
    // database's write lock, so no other program can take the same number.
    Statement next = c.prepare(QStringLiteral("SELECT MAX(\"id\") FROM \"Attempts\""));
    if (!next.next())
        return failWith(error, next.error().isEmpty() ? c.error() : next.error());
    const qint64 id = next.value(0).toLongLong() + 1;

    Statement ins = c.prepare(QStringLiteral(
        "INSERT INTO \"Attempts\" (\"id\", \"id_name\", \"Name\", \"Taken\", \"Kind\", "
        "\"NomerGlavy\", \"Uroven\", \"Variant\", \"RightCount\", \"Total\", \"Percent\", "
        "\"Passed\", \"Mark\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!ins.isValid())
        return failWith(error, ins.error());
    const bool final = attempt.kind == AttemptKind::Final;
    ins.bind(1, id);
    ins.bind(2, attempt.studentId);
    ins.bind(3, attempt.studentName);
    ins.bind(4, attemptTimeText(attempt.taken));
    ins.bind(5, final ? kFinalKind : kChapterKind);
    ins.bind(6, optionalValue(attempt.chapter));
    ins.bind(7, optionalValue(attempt.level));
    ins.bind(8, optionalValue(attempt.variant));
    ins.bind(9, attempt.right);
    ins.bind(10, attempt.total);
    ins.bind(11, attempt.percent);
    ins.bind(12, attempt.passed ? QVariant(int(*attempt.passed)) : QVariant());
    ins.bind(13, attempt.mark ? QVariant(*attempt.mark) : QVariant());
    if (!ins.exec())
        return failWith(error, ins.error());

    // The answers go in as multi-row inserts: one statement per chunk costs far
    // less than one per answer, and a chunk keeps the number of placeholders
    // well below what either engine allows in one statement.
    const int count = int(attempt.answers.size());
    for (int start = 0; start < count; start += kAnswersPerInsert) {
        const int rows = std::min(kAnswersPerInsert, count - start);
        QString sql = QStringLiteral(
            "INSERT INTO \"AttemptAnswers\" (\"id_attempt\", \"Pos\", \"id_test\", "
            "\"Given\", \"Otvet\") VALUES ");
        for (int r = 0; r < rows; ++r) {
            if (r > 0)
                sql += QLatin1Char(',');
            sql += QLatin1String("(?, ?, ?, ?, ?)");
        }
        Statement ans = c.prepare(sql);
        if (!ans.isValid())
            return failWith(error, ans.error());
        for (int r = 0; r < rows; ++r) {
            const int i = start + r;
            const AttemptAnswer& a = attempt.answers[i];
            const int base = r * 5;
            ans.bind(base + 1, id);
            ans.bind(base + 2, i + 1);
            ans.bind(base + 3, a.questionId);
            ans.bind(base + 4, a.given.isEmpty() ? QVariant() : QVariant(a.given));
            ans.bind(base + 5, a.right);
        }
        if (!ans.exec())
            return failWith(error, ans.error());
    }
    attempt.id = id;
    return true;
}

bool recordAttempt(Connection& c, Attempt& attempt, QString* error) {
    if (!hasAttemptLog(c)) {
        attempt.id = 0;
        return true;
    }
    Transaction scope(c);
    if (!scope.isActive())
        return failWith(error, scope.error());
    Attempt stored = attempt;
    if (!storeAttempt(c, stored, error))
        return false;
    if (!scope.commit())
        return failWith(error, scope.error());
    attempt.id = stored.id;
    return true;
}

QString studentHistoryQuery() {
    // Standard SQL only (CASE, ||), so that every engine runs it as it stands.
    return QStringLiteral(
        "SELECT \"Taken\", CASE WHEN \"Kind\" = 'final' THEN 'Итоговый тест' "
        "ELSE 'Глава ' || \"NomerGlavy\" || ', уровень ' || \"Uroven\" || ', вариант ' || "
        "\"Variant\" END AS \"TestText\", \"RightCount\" || ' из ' || \"Total\" AS \"Score\", "
        "\"Mark\" FROM \"Attempts\" WHERE \"id_name\" = ? ORDER BY \"Taken\" DESC, \"id\" DESC");
}

}  // namespace tb
