#pragma once

#include <QString>

namespace tb {

// The program folder: the folder of the running program, without a trailing
// separator (a root folder keeps its own). Windows receive it as a value so
// that tests can point them at a fixture folder.
QString programFolder();
QString stripTrailingSeparator(const QString& folder);

// Stored references and the fixed page names use backslashes; this turns a
// relative path into the platform's separators.
QString toPlatformSeparators(const QString& relative);

// The program folder followed by a stored relative path (which begins with its
// own backslash), joined as they stand.
QString resolvePage(const QString& programFolder, const QString& relative);

// "\Данные\3. Тесты\<chapter>\V<level>.<variant>.<number>.htm"; each piece is
// the field's text as it stands, empty pieces included.
QString questionPageRelative(const QString& chapter, const QString& level, const QString& variant,
                             const QString& number);
QString questionPagePath(const QString& programFolder, const QString& chapter, const QString& level,
                         const QString& variant, const QString& number);

// Fixed pages below the data folder.
QString dataPath(const QString& programFolder);  // folder + "\Данные\" in platform form
QString helpPagePath(const QString& programFolder);
QString dictionaryPagePath(const QString& programFolder);

// Why a page may not be shown. Stored references and the numbers of a
// question come from a file that anyone can edit; a page is shown only from
// the page folder Данные and below (the program folder also holds the
// settings and the database).
enum class PageRefusal {
    None,                  // the page may be shown
    OutsideProgramFolder,  // the path, resolved, lies outside the program folder
    OutsideDataFolder,     // inside the program folder, but not below Данные
    NotWholeNumbers,       // a question's chapter, level, variant or number is no whole number
};

// Whether path lies below folder once both are resolved: made absolute, "."
// and ".." taken out (as the page viewer's addresses take them out), and
// symbolic links followed as far as the path exists. Backslashes count as
// separators. The folder itself, a path that cannot be resolved (a symbolic
// link that leads nowhere) and a folder that does not exist count as outside.
bool liesInsideFolder(const QString& folder, const QString& path);

// The check of a full page path, as resolvePage() gives it: below Данные.
PageRefusal checkPagePath(const QString& programFolder, const QString& fullPath);
// The check of a question's page: each piece is empty or a whole number (so
// it cannot carry a path), and the page path lies below the program folder.
PageRefusal checkQuestionPage(const QString& programFolder, const QString& chapter,
                              const QString& level, const QString& variant, const QString& number);
// What the editor shows after a refused path, in the manner of its
// "  ( НЕТ ФАЙЛА )"; empty text for PageRefusal::None.
QString refusalMarker(PageRefusal refusal);

enum class ReferenceResult { Ok, OutsideProgramFolder };

// The reference stored for a chosen page file: the chosen full path without
// its first N characters (N = length of the program folder), at most 255
// characters of what follows, with backslashes as separators. A file that does
// not lie below the program folder has no usable reference and is refused.
ReferenceResult makePageReference(const QString& programFolder, const QString& chosenPath,
                                  QString* reference);

inline constexpr int kMaxReferenceLength = 255;

}  // namespace tb
