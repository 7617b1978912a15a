#pragma once

// The marks a chapter test earns, in one place: the reader grades with them
// on a file, and the server's grading function is written from them, so that
// a test passes on the same percentage on either engine.

namespace tb {

// Levels 1 to 3; any other level never passes and earns nothing.
inline constexpr int kGradedLevels = 3;
// The percentage a level's test must reach, by level - 1.
inline constexpr int kPassPercent[kGradedLevels] = {90, 80, 90};
// The mark a passed level earns (stored in Tur<level>), by level - 1.
inline constexpr int kLevelMark[kGradedLevels] = {3, 4, 5};

}  // namespace tb
