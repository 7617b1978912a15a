/*
 * Trims typed text and shortens text to a length limit; both functions count in UTF-16 code units.
 */
#include "common/course/textutil.h"

#include <QTextBoundaryFinder>

namespace tb {

QString trimControl(const QString& text) {
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString cutAtCharacterBoundary(const QString& text, int maxUnits) {
    if (text.size() <= maxUnits)
        return text;
    if (maxUnits <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(maxUnits);
    // With a one-unit letter followed by a surrogate pair, a limit of 2 falls inside the pair, so
    // the cut moves back to 1.
    const qsizetype cut = finder.isAtBoundary() ? maxUnits : finder.toPreviousBoundary();
    return text.left(cut > 0 ? cut : 0);
}

}  // namespace tb
