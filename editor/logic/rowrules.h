#pragma once

#include <QString>

namespace tb {
class Dataset;
}

namespace editor {

// What a before-post rule decided: post the row, or refuse it with a message
// for the user (and drop the begun row, where the rule says so).
struct PostVerdict {
    bool post = true;
    bool dropRow = false;
    QString message;
};

// The editor's rules for rows about to be stored, without a window: the
// window's before-post handlers call them and show the message.
class RowRules {
public:
    // Topics and problems: an empty number becomes the list's row count plus
    // one (an edited row is counted itself); while no chapter exists the row
    // is dropped with a message.
    static PostVerdict contentBeforePost(tb::Dataset& row, int chapterCount);

    // Questions: the answer is stored as its Latin capital (look-alikes and
    // lower case taken as that letter, empty left empty, anything else
    // refused), and a second question with the chapter, level, variant and
    // number of one already stored is refused. The check asks the database,
    // so that rows another program added count too.
    static PostVerdict questionBeforePost(tb::Dataset& row);

    // The initial number of a new question of chapter: the chapter's
    // question count plus one (the view's rows, over every level and
    // variant, before the new row); when a question of the chapter already
    // has that number, the next number none of them has, from the database
    // (rows another program stored count too). Level, variant and answer
    // start empty, so the number is the only thing to choose.
    static QString newQuestionNumber(tb::Dataset& questions, const QString& chapter);

    // The next free number of a test, from the database; empty text when
    // chapter, level or variant is not a whole number or the engine fails.
    static QString nextFreeNumber(tb::Dataset& questions, const QString& chapter,
                                  const QString& level, const QString& variant);

    static QString duplicateMessage(const QString& chapter, const QString& level,
                                    const QString& variant, const QString& number);
    static QString noChapterMessage();
    // The message shown when a chosen page does not lie in the program folder.
    static QString outsideFolderMessage(const QString& programFolder);
};

}  // namespace editor
