#pragma once

#include <QString>

namespace tb {

// The stored form of a question's right answer is one Latin capital "A" to
// "E", the letters of the reader's answer buttons. What a teacher types on
// either keyboard layout is taken as that letter: the Latin lower case, and
// the Cyrillic letters that look the same (А В С Е, а в с е). Blanks and
// control characters around the letter are ignored. Anything else gives
// empty text.
QString normalizeAnswerLetter(const QString& text);

// The message for an answer that is not one of the five letters.
QString answerLetterMessage(const QString& text);

}  // namespace tb
