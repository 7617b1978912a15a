/*
 * Writes a finished chapter test into Results as one unit. store() opens the transaction and hands
 * over to writeGrading(), which finds or adds the student's row, sets the mark of a passed level,
 * works out Itog again and logs the attempt if one is given. The order matters: updateItog() reads
 * the marks back from the row, so the new mark must be there first, and the attempt records
 * whether that mark was set.
 */
#include "reader/logic/marksstore.h"

#include "common/db/connection.h"
#include "reader/logic/testlogic.h"

namespace reader {

namespace {

bool holdsValue(const QVariant& v) {
    return v.isValid() && !v.isNull();
}

}  // namespace

bool MarksStore::store(const Grading& grading, GradingOutcome* outcome, QString* error,
                       const tb::Attempt* attempt) {
    *outcome = GradingOutcome{};
    tb::Transaction scope(conn_);
    if (!scope.isActive()) {
        *error = scope.error();
        return false;
    }
    // Filled apart from *outcome, so that a failed write or commit leaves the caller with an empty
    // outcome and no keys of rows that were not kept.
    GradingOutcome result;
    if (!writeGrading(grading, &result, error, attempt))
        return false;
    if (!scope.commit()) {
        *error = scope.error();
        return false;
    }
    *outcome = result;
    return true;
}

bool MarksStore::writeGrading(const Grading& grading, GradingOutcome* outcome, QString* error,
                              const tb::Attempt* attempt) {
    // The view's row serves only when no mark is earned; a pass replaces it with the row the
    // database holds for the chapter.
    qint64 row = grading.currentRow;
    if (passed(grading.level, grading.percent)) {
        bool ok = false;
        // Only a pass needs the chapter as a number: a failed test whose chapter text is no number
        // still gets its attempt logged.
        const qint64 chapter = grading.chapter.trimmed().toLongLong(&ok);
        if (!ok) {
            *error = QStringLiteral("У вопросов теста нет номера главы: оценку некуда записать.");
            return false;
        }
        if (!EnsureResultRow(grading.student, chapter, &row, error))
            return false;
        const QString sql =
            QStringLiteral("UPDATE Results SET %1 = ? WHERE %2 = ?")
                .arg(tb::quoteIdent(markFieldForLevel(grading.level)), conn_.rowKeyColumn());
        if (!conn_.exec(sql, {markForLevel(grading.level), row})) {
            *error = conn_.error();
            return false;
        }
        outcome->markSet = true;
    }
    outcome->row = row;
    // Without a mark earned and without a row in the view nothing is written.
    if (row != 0 && !updateItog(row, error))
        return false;
    // The attempt goes with its marks: in this transaction, or not at all.
    if (attempt) {
        // A copy, since the caller's attempt is const: the grading's values replace its own, and
        // the key is read from it after storing.
        tb::Attempt logged = *attempt;
        logged.kind = tb::AttemptKind::Chapter;
        logged.level = grading.level;
        logged.percent = grading.percent;
        logged.passed = outcome->markSet;
        logged.mark =
            outcome->markSet ? std::optional<int>(markForLevel(grading.level)) : std::nullopt;
        if (!tb::storeAttempt(conn_, logged, error))
            return false;
        outcome->attemptId = logged.id;
    }
    return true;
}

bool MarksStore::EnsureResultRow(qint64 student, qint64 chapter, qint64* row, QString* error) {
    {
        tb::Statement st = conn_.prepare(
            QStringLiteral("SELECT %1 FROM Results WHERE id_name = ? AND NomerGlavy = ? "
                           "ORDER BY %1")
                .arg(conn_.rowKeyColumn()));
        st.bind(1, student);
        st.bind(2, chapter);
        if (st.next()) {
            *row = st.value(0).toLongLong();
            return true;
        }
        // next() gives false both when no row matches and when reading fails. A failure taken for
        // a missing row would add a second row for the same student and chapter.
        if (!st.error().isEmpty() || !st.isValid()) {
            *error = st.error().isEmpty() ? conn_.error() : st.error();
            return false;
        }
    }
    if (!conn_.exec(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy) VALUES (?, ?)"),
                    {student, chapter})) {
        *error = conn_.error();
        return false;
    }
    *row = conn_.lastInsertRowId();
    return true;
}

bool MarksStore::updateItog(qint64 row, QString* error) {
    QVariant marks[3];
    {
        tb::Statement st =
            conn_.prepare(QStringLiteral("SELECT Tur1, Tur2, Tur3 FROM Results WHERE %1 = ?")
                              .arg(conn_.rowKeyColumn()));
        st.bind(1, row);
        if (!st.next()) {
            if (!st.error().isEmpty() || !st.isValid()) {
                *error = st.error().isEmpty() ? conn_.error() : st.error();
                return false;
            }
            return true;  // the row is gone: there is nothing to work out
        }
        for (int i = 0; i < 3; ++i)
            marks[i] = st.value(i);
    }
    // The last level that holds a value wins: 3, then 4, then 5.
    int wanted = 0;
    // A gap does not matter: with Tur1 and Tur3 filled and Tur2 null, wanted goes from 3 to 5.
    for (int level = 1; level <= 3; ++level)
        if (holdsValue(marks[level - 1]))
            wanted = markForLevel(level);
    if (wanted == 0)
        return true;
    if (!conn_.exec(
            QStringLiteral("UPDATE Results SET Itog = ? WHERE %1 = ?").arg(conn_.rowKeyColumn()),
            {wanted, row})) {
        *error = conn_.error();
        return false;
    }
    return true;
}

}  // namespace reader
