#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tb {

// A bank of multiple-choice questions in one of the plain formats that
// learning systems exchange: Aiken (a question, options "A." to "E." or
// "A)" to "E)", or lettered in Russian "А)" to "Д)", a line "ANSWER: X"
// naming one of the option letters) and the multiple-choice questions of
// GIFT ("::title::" optional, "{=right ~wrong ...}", "//" comment lines, the
// escapes \~ \= \# \{ \} \:, "$CATEGORY" lines ignored, [html] text with
// its tags dropped and its character references read).
//
// Options keep the order in which they are written and take the letters A to
// E in that order. A question has two to five options and exactly one right
// one. Nothing here touches the database or a file: the importer does.

enum class BankFormat { Auto, Aiken, Gift };

struct BankQuestion {
    int line = 0;         // where the question begins, from 1
    QString title;        // GIFT "::title::", empty otherwise
    QString text;         // plain text, lines joined with "\n"
    QStringList options;  // plain text, in the order written
    int right = -1;       // index into options

    QString rightLetter() const;
};

struct BankProblem {
    enum Kind {
        Invalid,  // a multiple-choice question that breaks a rule
        Skipped,  // a question of another kind, always left out
    };
    int line = 0;
    Kind kind = Invalid;
    QString message;
    int number = 0;  // the question's place in the bank, from 1; 0: none
    QString title;   // GIFT "::title::" when it could be read

    // "вопрос 4 «Title», строка 12: ..." as the lists and the tool show it.
    QString describe() const;
};

struct QuestionBank {
    BankFormat format = BankFormat::Auto;
    QString encoding;  // "UTF-8", "UTF-16", "Windows-1251"
    QVector<BankQuestion> questions;
    QVector<BankProblem> problems;
    // Set when the file as a whole cannot be read as a bank (empty, binary,
    // an unknown encoding, too large, neither format): nothing else is set.
    QString error;

    int invalidCount() const;
    int skippedCount() const;
};

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxBankFileBytes = 256ll * 1024 * 1024;

// Text of a bank file: UTF-8 (with or without its byte-order mark), UTF-16
// with its mark, or Windows-1251, which Russian files often are; other bytes
// (binary files, unknown encodings) are refused with a message.
bool decodeBankText(const QByteArray& bytes, QString* text, QString* encoding, QString* error);

// Parses bytes (decoded as above). Auto takes Aiken when a line begins with
// "ANSWER:", GIFT when the text holds an answer block "{...}", and Aiken
// again when a line begins with an option "A." or "A)".
QuestionBank parseQuestionBank(const QByteArray& bytes, BankFormat format = BankFormat::Auto);
// Reads and parses a file; a format given by the extension (.gift, .aiken)
// wins over detection when format is Auto.
QuestionBank readQuestionBank(const QString& path, BankFormat format = BankFormat::Auto);

QuestionBank parseAiken(const QString& text);
QuestionBank parseGift(const QString& text);

}  // namespace tb
