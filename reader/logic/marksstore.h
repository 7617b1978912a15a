#pragma once

// The reader's marks store: what finishing a chapter test writes into
// Results, without a window. Several readers may share one file, so the
// student's row is looked for in the database, not in a view loaded at
// sign-in, and one grading is written in one transaction: all of it or none.

#include <QString>

#include "common/results/attemptlog.h"

namespace tb {
class Connection;
}

namespace reader {

// What one finished chapter test of a signed-in student brings to store.
struct Grading {
    qint64 student = 0;  // Users.id
    QString chapter;     // NomerGlavy of the test's questions, as text
    int level = 0;       // Uroven of the test
    qint64 percent = 0;  // the rounded percentage of right answers
    // The Results row current in the student's marks view (its row key), on
    // which Itog is worked out again when no mark is earned; 0 when the view
    // has no row.
    qint64 currentRow = 0;
};

// What a stored grading wrote.
struct GradingOutcome {
    bool markSet = false;  // the level was passed and its mark stored
    qint64 row = 0;        // row key of the Results row worked on; 0: none
    qint64 attemptId = 0;  // the logged attempt's key; 0: none logged
};

class MarksStore {
public:
    explicit MarksStore(tb::Connection& connection) : conn_(connection) {}

    // Stores one grading in one transaction: the student's row for the
    // chapter (made when missing), the level's mark and Itog, or nothing at
    // all. false with *error (the data layer's text) when anything fails.
    // attempt, when given, is logged with the marks in that transaction (who,
    // when, which test, the answers); its level, percentage, pass and mark
    // are the grading's.
    bool store(const Grading& grading, GradingOutcome* outcome, QString* error,
               const tb::Attempt* attempt = nullptr);

    // Every write of one grading, run inside store()'s transaction; whatever
    // else belongs to a grading is written here too, so that it is stored
    // with the marks or not at all.
    bool writeGrading(const Grading& grading, GradingOutcome* outcome, QString* error,
                      const tb::Attempt* attempt = nullptr);

    // The row key of the student's Results row for the chapter, as the
    // database holds it now; a row is added (with only its keys) when there
    // is none. Rows that earlier versions doubled are left as they are: the
    // first one takes the marks. Meant to run inside a transaction.
    bool EnsureResultRow(qint64 student, qint64 chapter, qint64* row, QString* error);

    // Itog of the row worked out again: the mark of the highest level whose
    // field holds a value; unchanged when none does, and nothing at all when
    // the row is not stored (any more).
    bool updateItog(qint64 row, QString* error);

private:
    tb::Connection& conn_;
};

}  // namespace reader
