#pragma once

#include <QString>

namespace tb {

class Dataset;

// The reader's three queries on Test. Parameters are whole numbers; a value
// that is empty or not a whole number binds nothing and matches no row.

// The tests of a chapter: distinct NomerGlavy, Uroven, Variant (ascending
// level, then variant).
void setTestsOfChapterQuery(Dataset& ds, const QString& chapter);
// Every field of the questions of one test.
void setQuestionsOfTestQuery(Dataset& ds, const QString& chapter, const QString& level,
                             const QString& variant);
// Every field of the questions of one chapter and level, all variants.
void setQuestionsOfLevelQuery(Dataset& ds, const QString& chapter, const QString& level);

}  // namespace tb
