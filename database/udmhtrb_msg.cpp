#include "udmhtrb_msg.h"

#include "zklib_msg.h"

namespace udmhtrb {

void fehlerMelden(const QString &text, bool keep)
{
    // A message must never end the operation that reports its own failure.
    try {
        ShowErrorMessage(text, 0, keep);
    } catch (...) {
    }
}

}  // namespace udmhtrb
