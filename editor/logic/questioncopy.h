#pragma once

// The copy of a test question under the next free number of its test,
// together with its page, without a window: the window asks the user and
// shows what went wrong.

#include <QByteArray>
#include <QString>

namespace tb {
class Dataset;
}

namespace editor {

// What a copy will do, worked out before anything is written.
struct QuestionCopy {
    // The stored question: chapter, level, variant and number as whole
    // numbers' text, and its answer.
    QString chapter, level, variant, number, answer;
    QString newNumber;  // the next free number of that test
    QString source;     // its page
    QString target;     // the page of the copy
    bool withPage = false;
    QByteArray page;  // what the copy's page will hold
    // A page already lies where the copy's page goes: the user is asked
    // before it is replaced.
    bool replacesPage = false;
};

// Works out the copy of the current row of questions, whose chapter, level,
// variant and number are given (a stored row). A page in the question
// template's form gets the title of its new number. false with *error when
// no free number can be found or the page cannot be read.
bool prepareQuestionCopy(tb::Dataset& questions, const QString& programFolder,
                         const QString& chapter, const QString& level, const QString& variant,
                         const QString& number, QuestionCopy* copy, QString* error);

// Stores the new row and writes its page as one action: the row is stored in
// a transaction that is committed only once the page is written, so a failure
// leaves neither behind (a page written before a failed commit is removed
// again, unless one lay there before). The new row is current afterwards.
// false with *error (empty when the engine gave no text).
bool runQuestionCopy(tb::Dataset& questions, const QuestionCopy& copy, QString* error);

}  // namespace editor
