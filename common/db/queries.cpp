/*
 * Loads a dataset with one of three SELECTs on Test and its numbered parameters; opening it is
 * left to the caller.
 */
#include "common/db/queries.h"

#include "common/db/dataset.h"

namespace tb {

void setTestsOfChapterQuery(Dataset& ds, const QString& chapter) {
    ds.close();
    // Test holds one row per question, so DISTINCT folds, say, the 20 questions of one variant
    // into a single row.
    ds.setQuery(
        QStringLiteral("SELECT DISTINCT NomerGlavy, Uroven, Variant FROM Test "
                       "WHERE NomerGlavy = ?1 ORDER BY Uroven, Variant"));
    ds.clearParams();
    ds.setParam(1, chapter);
}

void setQuestionsOfTestQuery(Dataset& ds, const QString& chapter, const QString& level,
                             const QString& variant) {
    ds.close();
    ds.setQuery(
        QStringLiteral("SELECT * FROM Test WHERE NomerGlavy = ?1 AND Uroven = ?2 AND "
                       "Variant = ?3"));
    ds.clearParams();
    ds.setParam(1, chapter);
    ds.setParam(2, level);
    ds.setParam(3, variant);
}

void setQuestionsOfLevelQuery(Dataset& ds, const QString& chapter, const QString& level) {
    ds.close();
    ds.setQuery(QStringLiteral("SELECT * FROM Test WHERE NomerGlavy = ?1 AND Uroven = ?2"));
    // Earlier values go first: after setQuestionsOfTestQuery() slot 3 held a variant, and this
    // text has no ?3.
    ds.clearParams();
    ds.setParam(1, chapter);
    ds.setParam(2, level);
}

}  // namespace tb
