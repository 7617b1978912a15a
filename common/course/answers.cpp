/*
 * Reduces a typed answer to one Latin capital from A to E, or to empty text, and words the message
 * for input that does not fit.
 */
#include "common/course/answers.h"

#include "common/course/textutil.h"

namespace tb {

QString normalizeAnswerLetter(const QString& text) {
    const QString t = trimControl(text);
    if (t.size() != 1)
        return QString();
    const char16_t c = t.at(0).unicode();
    if (c >= u'A' && c <= u'E')
        return t;
    // Shifts to the capital: "c" is 2 past "a", giving "C".
    if (c >= u'a' && c <= u'e')
        return QString(QChar(c - u'a' + u'A'));
    // These labels are Cyrillic, matched by look and not by sound; D has no entry.
    switch (c) {
        case u'А':
        case u'а':
            return QStringLiteral("A");
        case u'В':
        case u'в':
            return QStringLiteral("B");
        case u'С':
        case u'с':
            return QStringLiteral("C");
        case u'Е':
        case u'е':
            return QStringLiteral("E");
        default:
            return QString();
    }
}

QString answerLetterMessage(const QString& text) {
    if (trimControl(text).isEmpty())
        return QStringLiteral("Укажите правильный ответ: одну из букв A, B, C, D, E.");
    return QStringLiteral("Ответ «%1» не подходит: правильный ответ — одна из букв A, B, C, D, E.")
        .arg(text);
}

}  // namespace tb
