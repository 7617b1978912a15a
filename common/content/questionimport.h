#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "common/content/questionbank.h"

class QTemporaryDir;

namespace tb {

class Connection;

// The number a new question of a test gets: one above the highest number in
// use for that chapter, level and variant (1 for a test without questions).
// false with *error when the engine fails.
bool nextFreeQuestionNumber(Connection& c, qint64 chapter, qint64 level, qint64 variant,
                            qint64* number, QString* error);

// Where an import goes.
struct ImportTarget {
    QString programFolder;
    qint64 chapter = 0;
    qint64 level = 1;
    qint64 variant = 1;
};

// One question as it will be stored: its number and its page.
struct PlannedQuestion {
    BankQuestion question;
    qint64 number = 0;
    QString pagePath;     // full path, platform separators
    bool exists = false;  // a file is already there
};

// Imports a bank's questions into one test of a chapter: a Test row for each
// (chapter, level, variant, the next free numbers, the right letter) and its
// page from the one template. All or nothing: the rows go in one
// transaction, the pages are written into a folder aside and moved in only
// once the rows are committed; a failure or a cancel leaves neither rows
// nor pages, and every page it would have replaced as it was. An existing
// page is replaced only when run() is told so.
class QuestionImporter {
public:
    QuestionImporter(Connection& c, ImportTarget target);

    // Works out numbers and pages. Refuses a chapter that is not in the
    // database, a level other than 1 to 3, a variant below 1.
    bool plan(const QVector<BankQuestion>& questions, QString* error);
    const QVector<PlannedQuestion>& planned() const { return planned_; }
    // The planned numbers for a message: "номер 4", or "номера 4–6" for
    // several; empty when nothing is planned.
    QString numbersText() const;
    int existingPages() const;
    // The page of planned question i as it will be written.
    QByteArray pageBytes(int i) const;

    // Called now and then with the steps done and the steps in all; false
    // cancels (before the rows are committed; afterwards nothing stops).
    using Progress = std::function<bool(int done, int total)>;
    enum class Result { Imported, Cancelled, Failed };
    Result run(bool replaceExisting, const Progress& progress, QString* error);

private:
    bool fail(const QString& message, QString* error) const;
    // Takes back a failed move: removes the added pages, puts the replaced
    // ones back from their copies in kept, deletes the rows. What was done,
    // for the message.
    QString undoMoves(const QStringList& added, const QStringList& replaced, const QString& kept,
                      const QVector<qint64>& ids, QTemporaryDir* staging);
    Connection& c_;
    ImportTarget target_;
    QString folder_;  // the chapter's question folder
    QString stylesheet_;
    QVector<PlannedQuestion> planned_;
};

}  // namespace tb
