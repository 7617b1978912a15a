#include "common/course/pagepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringBuilder>

#include <algorithm>

namespace tb {

namespace {
const QChar kSep = QDir::separator();

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

#ifdef Q_OS_WIN
const Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
const Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// The path with every symbolic link followed: the longest part of it that
// exists is made canonical, the rest (which holds no link, since it does not
// exist) is kept as it stands. Empty text when it cannot be resolved.
QString resolvedPath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty())
        return QString();
    QString existing = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
    QString rest;
    for (QFileInfo info(existing); !info.exists(); info.setFile(existing)) {
        // A link whose target is missing cannot be followed.
        if (info.isSymLink())
            return QString();
        const QString parent = info.path();
        if (parent == existing)
            return QString();
        rest = QLatin1Char('/') + info.fileName() + rest;
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (rest.isEmpty())
        return canonical;
    return canonical.endsWith(QLatin1Char('/')) ? canonical + rest.mid(1) : canonical + rest;
}

bool isWholeNumberOrEmpty(const QString& piece) {
    int i = piece.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i == 1 && piece.size() == 1)
        return false;
    for (; i < piece.size(); ++i) {
        if (piece.at(i) < QLatin1Char('0') || piece.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}
}  // namespace

QString stripTrailingSeparator(const QString& folder) {
    QString f = QDir::toNativeSeparators(folder);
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
    return QStringLiteral("\\Данные\\3. Тесты\\") % chapter % QStringLiteral("\\V") % level %
           QLatin1Char('.') % variant % QLatin1Char('.') % number % QStringLiteral(".htm");
}

QString questionPagePath(const QString& programFolder, const QString& chapter, const QString& level,
                         const QString& variant, const QString& number) {
    // resolvePage(programFolder, questionPageRelative(...)) without its
    // copies: a test makes this path for every question it draws.
    QString path = programFolder % questionPageRelative(chapter, level, variant, number);
    if (kSep != QLatin1Char('\\'))
        std::replace(path.begin() + programFolder.size(), path.end(), QChar(u'\\'), kSep);
    return path;
}

QString dataPath(const QString& programFolder) {
    return resolvePage(programFolder, QStringLiteral("\\Данные\\"));
}

QString helpPagePath(const QString& programFolder) {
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
    if (folder.isEmpty() || !chosen.startsWith(folder, cs) || chosen.size() <= cut ||
        (!rootFolder && !isSeparator(chosen.at(cut)))) {
        if (reference)
            reference->clear();
        return ReferenceResult::OutsideProgramFolder;
    }
    // A root folder's own backslash is part of the cut; the stored reference
    // still begins with a backslash.
    QString rest = rootFolder ? chosen.mid(cut - 1) : chosen.mid(cut);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (reference)
        *reference = rest.left(kMaxReferenceLength);
    return ReferenceResult::Ok;
}

bool liesInsideFolder(const QString& folder, const QString& path) {
    const QString root = resolvedPath(folder);
    const QString target = resolvedPath(path);
    if (root.isEmpty() || target.isEmpty() || !QFileInfo(root).isDir())
        return false;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return target.size() > prefix.size() && target.startsWith(prefix, kPathCase);
}

PageRefusal checkPagePath(const QString& programFolder, const QString& fullPath) {
    if (!liesInsideFolder(programFolder, fullPath))
        return PageRefusal::OutsideProgramFolder;
    // The program folder holds more than pages: the settings (a server's
    // address, a file's key) and the database itself. Only the page folder
    // is shown from.
    // Resolved as the path is: links followed as far as they exist, so that
    // a course without its page folder yet refuses nothing below it.
    const QString data = resolvedPath(QDir(programFolder).filePath(QStringLiteral("Данные")));
    const QString target = resolvedPath(fullPath);
    const QString prefix = data + QLatin1Char('/');
    return !data.isEmpty() && target.size() > prefix.size() && target.startsWith(prefix, kPathCase)
               ? PageRefusal::None
               : PageRefusal::OutsideDataFolder;
}

PageRefusal checkQuestionPage(const QString& programFolder, const QString& chapter,
                              const QString& level, const QString& variant, const QString& number) {
    for (const QString* piece : {&chapter, &level, &variant, &number}) {
        if (!isWholeNumberOrEmpty(*piece))
            return PageRefusal::NotWholeNumbers;
    }
    return checkPagePath(programFolder,
                         questionPagePath(programFolder, chapter, level, variant, number));
}

QString refusalMarker(PageRefusal refusal) {
    switch (refusal) {
        case PageRefusal::None:
            return QString();
        case PageRefusal::OutsideProgramFolder:
            return QStringLiteral("  ( ФАЙЛ ВНЕ ПАПКИ ПРОГРАММЫ )");
        case PageRefusal::OutsideDataFolder:
            return QStringLiteral("  ( ФАЙЛ ВНЕ ПАПКИ «Данные» )");
        case PageRefusal::NotWholeNumbers:
            return QStringLiteral("  ( НОМЕРА ВОПРОСА — НЕ ЦЕЛЫЕ ЧИСЛА )");
    }
    return QString();
}

}  // namespace tb
