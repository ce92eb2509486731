#include "udmhtrb_msg.h"

#include <utility>

#include "firebird/dataset.h"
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

void auftragsfelderBenennen(firebird::Dataset &ds)
{
    static const std::pair<const char *, const char *> labels[] = {
        {"MESSNR", "Mess-Nr."},       {"BAUNR", "Bau-Nr."},        {"BAUFORM", "Bauform"},
        {"TYP", "Typ"},               {"BEDIENER", "Bediener"},    {"DATENPFAD", "Datenpfad"},
        {"STRANG", "Prüfstrang"},     {"KOMMENTAR", "Kommentar"},  {"STATUS", "Versuchs-Status"},
        {"GENERATORKONFIG", "Generatorkonfiguration"}};
    for (const auto &[column, label] : labels)
        ds.setDisplayLabel(QString::fromLatin1(column), QString::fromUtf8(label));
    for (int i = 1; i <= 9; ++i)
        ds.setDisplayLabel(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Bauteil %1").arg(i));
}

}  // namespace udmhtrb
