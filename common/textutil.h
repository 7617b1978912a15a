#pragma once

#include <QString>

namespace tb {

// Removes every character whose code is 32 (the space) or lower from both ends.
// Used for typed names and for the entries of password prompts; never for the
// sign-in dialog's own password box.
QString trimControl(const QString& text);

}  // namespace tb
