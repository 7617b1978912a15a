#pragma once

#include <QString>
#include <QVector>

namespace tb {

class Connection;

// One thing wrong with a course: where it is (the table and row, or a page
// that no row stands for), the chapter, the file, and what is wrong.
struct CourseProblem {
    enum class Where { Chapter, Topic, Problem, Question, Page };
    Where where = Where::Page;
    QString chapter;  // the chapter's number as text, empty when unknown
    // The row: its number (Nomer) and, for topics and problems, its title;
    // for questions the level, variant and key as well.
    QString number;
    QString title;
    QString level;
    QString variant;
    qint64 questionId = 0;
    QString file;  // full path of the page concerned, platform separators
    QString message;

    // One line: "глава 1, вопрос V1.2.3: нет страницы …/V1.2.3.htm".
    QString describe() const;
};

// What the final test draws from chapters 1 and 3, level by level (the
// differences of the reader's cumulative quota table).
inline constexpr int kFinalTestChapters[2] = {1, 3};
inline constexpr int kFinalTestPerLevel[3] = {4, 12, 4};

// Checks the whole course: the database's chapters, topics, problems and
// questions against the pages below the program folder. Finds missing
// topic, problem and question pages; question pages no row stands for;
// answers that are not one of A to E, or that name an option the
// question's page does not show; duplicate and missing numbers;
// chapters without questions and levels without questions; chapters 1 and 3
// short of the final test's quota; links, images and stylesheets of the
// pages that point at missing files or outside the program folder; rows of a
// chapter that does not exist. false with *error when the database cannot
// be read (the problems found so far stay in *problems).
bool checkCourse(Connection& c, const QString& programFolder, QVector<CourseProblem>* problems,
                 QString* error);

}  // namespace tb
