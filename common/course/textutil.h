#pragma once

#include <QString>

namespace tb {

// Removes every character whose code is 32 (the space) or lower from both ends.
// Used for typed names and for the entries of password prompts; never for the
// sign-in dialog's own password box.
QString trimControl(const QString& text);

// The longest start of text of at most maxUnits UTF-16 code units that ends on
// a character boundary (a grapheme cluster boundary): a cut never falls inside
// a surrogate pair, a base letter and its combining marks, or an emoji
// sequence. A text that fits is returned whole.
QString cutAtCharacterBoundary(const QString& text, int maxUnits);

}  // namespace tb
