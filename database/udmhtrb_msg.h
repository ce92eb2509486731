#pragma once
// The data module's way to its error messages (the library's message window).
#include <QString>

namespace udmhtrb {

// Shows an error in the message window at placement 0; keep leaves it without the hide timer.
void fehlerMelden(const QString &text, bool keep = false);

}  // namespace udmhtrb
