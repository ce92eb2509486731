#pragma once
// The data module's way to its error messages (the library's message window), and the names
// by which its refusals speak of the order columns.
#include <QString>

namespace firebird {
class Dataset;
}

namespace udmhtrb {

// Shows an error in the message window at placement 0; keep leaves it without the hide timer.
void fehlerMelden(const QString &text, bool keep = false);

// Gives the order columns the labels of the order editor, so that a refused value names the
// field the user sees ("Mess-Nr.", not MESSNR).
void auftragsfelderBenennen(firebird::Dataset &ds);

}  // namespace udmhtrb
