#pragma once

#include <QStringList>

#include <vector>

namespace tb {

// The order in which the programs list names: the system's collation for
// Russian, ignoring letter case, exactly as QCollator(ru_RU) with
// Qt::CaseInsensitive compares two texts, an empty text first; texts that
// compare equal keep their order. Returns the positions of texts in that
// order.
//
// Each text's collation key is made once (over several threads for a long
// list) and the keys are sorted as bytes: comparing texts by the collator
// at each of the n log n comparisons would work out their weights again
// every time.
std::vector<int> collationOrder(const QStringList& texts);

}  // namespace tb
