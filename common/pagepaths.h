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

enum class ReferenceResult { Ok, OutsideProgramFolder };

// The reference stored for a chosen page file: the chosen full path without
// its first N characters (N = length of the program folder), at most 255
// characters of what follows, with backslashes as separators. A file that does
// not lie below the program folder has no usable reference and is refused.
ReferenceResult makePageReference(const QString& programFolder, const QString& chosenPath,
                                  QString* reference);

inline constexpr int kMaxReferenceLength = 255;

}  // namespace tb
