/*
 * Turns stored page references, which use backslashes, into full paths below the program folder,
 * and turns a chosen file back into such a reference. The path builders for questions, help and
 * the dictionary go through resolvePage, which joins two texts and does not look at the disk. That
 * join relies on the folder having no trailing separator, as stripTrailingSeparator leaves it
 * except for a root, and on the relative part beginning with one. makePageReference goes the
 * opposite way and cuts the folder off again.
 */
#include "common/pagepaths.h"

#include <QCoreApplication>
#include <QDir>

namespace tb {

namespace {
const QChar kSep = QDir::separator();

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}
}  // namespace

QString stripTrailingSeparator(const QString& folder) {
    QString f = QDir::toNativeSeparators(folder);
    // The size test keeps a lone "/" from being chopped to nothing; "C:\App\\" loses both trailing
    // backslashes and becomes "C:\App".
    while (f.size() > 1 && isSeparator(f.back())) {
        // A drive root such as "C:\" keeps its backslash.
        if (f.size() == 3 && f.at(1) == QLatin1Char(':'))
            break;
        f.chop(1);
    }
    return f;
}

QString programFolder() {
    return stripTrailingSeparator(QCoreApplication::applicationDirPath());
}

QString toPlatformSeparators(const QString& relative) {
    QString r = relative;
    if (kSep != QLatin1Char('\\'))
        r.replace(QLatin1Char('\\'), kSep);
    return r;
}

QString resolvePage(const QString& programFolder, const QString& relative) {
    return programFolder + toPlatformSeparators(relative);
}

QString questionPageRelative(const QString& chapter, const QString& level, const QString& variant,
                             const QString& number) {
    return QStringLiteral("\\Данные\\3. Тесты\\") + chapter + QStringLiteral("\\V") + level +
           QLatin1Char('.') + variant + QLatin1Char('.') + number + QStringLiteral(".htm");
}

QString questionPagePath(const QString& programFolder, const QString& chapter, const QString& level,
                         const QString& variant, const QString& number) {
    return resolvePage(programFolder, questionPageRelative(chapter, level, variant, number));
}

QString dataPath(const QString& programFolder) {
    return resolvePage(programFolder, QStringLiteral("\\Данные\\"));
}

QString helpPagePath(const QString& programFolder) {
    // dataPath already ends with a separator, so this piece must begin without one, unlike the
    // parts given to resolvePage.
    return dataPath(programFolder) + toPlatformSeparators(QStringLiteral("0. Справка\\Help.htm"));
}

QString dictionaryPagePath(const QString& programFolder) {
    return resolvePage(programFolder, QStringLiteral("\\Данные\\4. Словарь\\Словарь.htm"));
}

ReferenceResult makePageReference(const QString& programFolder, const QString& chosenPath,
                                  QString* reference) {
    const QString folder = QDir::toNativeSeparators(programFolder);
    const QString chosen = QDir::toNativeSeparators(chosenPath);
    // Below the folder means: the folder's text, then a separator (unless the
    // folder is a root that already ends with one), then at least one character.
    const bool rootFolder = !folder.isEmpty() && isSeparator(folder.back());
    const int cut = folder.size();
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // With the folder "C:\App" the cut is 6: "C:\App2\x.htm" begins with the folder's text but has
    // "2" at index 6, so it is refused, while "C:\App\x.htm" yields "\x.htm".
    if (folder.isEmpty() || !chosen.startsWith(folder, cs) || chosen.size() <= cut ||
        (!rootFolder && !isSeparator(chosen.at(cut)))) {
        if (reference)
            reference->clear();
        return ReferenceResult::OutsideProgramFolder;
    }
    // A root folder's own backslash is part of the cut; the stored reference
    // still begins with a backslash.
    QString rest = rootFolder ? chosen.mid(cut - 1) : chosen.mid(cut);
    // Backslashes are stored on every platform; toPlatformSeparators turns them back when the page
    // is resolved.
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (reference)
        *reference = rest.left(kMaxReferenceLength);
    return ReferenceResult::Ok;
}

}  // namespace tb
