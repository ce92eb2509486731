/*
 * Routes the data module's error messages to the library's message window so that reporting a
 * failure never throws into the caller, and gives the order dataset's columns the labels the order
 * editor shows. Both are free functions; the only state is the static label table, built on first
 * use.
 */
#include "udmhtrb_msg.h"

#include <utility>

#include "firebird/dataset.h"
#include "zklib_msg.h"

namespace udmhtrb {

void fehlerMelden(const QString &text, bool keep)
{
    // A message must never end the operation that reports its own failure.
    try {
        // Placement 0 and keep go straight through, and whatever ShowErrorMessage throws is
        // swallowed below.
        ShowErrorMessage(text, 0, keep);
    } catch (...) {
    }
}

void auftragsfelderBenennen(firebird::Dataset &ds)
{
    // Column names are plain ASCII and read as Latin-1; labels carry umlauts and the degree sign
    // and are read as UTF-8.
    static const std::pair<const char *, const char *> labels[] = {
        {"MESSNR", "Mess-Nr."},       {"BAUNR", "Bau-Nr."},        {"BAUFORM", "Bauform"},
        {"TYP", "Typ"},               {"BEDIENER", "Bediener"},    {"DATENPFAD", "Datenpfad"},
        {"STRANG", "Prüfstrang"},     {"KOMMENTAR", "Kommentar"},  {"STATUS", "Versuchs-Status"},
        {"GENERATORKONFIG", "Generatorkonfiguration"},
        // and the other columns that a message may name, by the editor's labels and columns
        {"DATUM", "Testbeginn"},      {"DAUER_GESAMT_STD", "Gesamtdauer"}, {"DAUER_1_STD", "Anlaufphase"},
        {"SPEICHERFREQ_GESAMT_MIN", "Speicherfreq."}, {"SPEICHERFREQ_1_MIN", "Speicherfreq. Anlaufphase"},
        {"RESTLAUFZEIT", "Restdauer"}, {"ANZAHLDATENSAETZE", "Datensätze"}, {"U_AUFDRUCK", "Vdrm/Vrrm"},
        {"PROZ_AUFDRUCK", "% Vdrm/Vrrm"}, {"U_S", "V + / V -"},   {"T_C", "T c"},
        {"I_RM_MAX", "i max"},        {"I_RM_SUM_MAX", "i max sum"}, {"WARTENBISTEMP", "Spannung ab"},
        {"VORLAUFTEMP", "Spannung ab (°C)"}, {"NACHLAUFMESSEN", "Nachlauf bis"},
        {"NACHLAUFTEMP", "Nachlauf bis (°C)"}, {"KUEHLENBEIENDE", "Kühlen nach Ende"}};
    for (const auto &[column, label] : labels)
        ds.setDisplayLabel(QString::fromLatin1(column), QString::fromUtf8(label));
    // The nine component columns follow one scheme: for i = 3 the keys N03, P03 and M03 get
    // "Bauteil 3", "Bauteil 3 Kontakt +" and "Bauteil 3 Kontakt -".
    for (int i = 1; i <= 9; ++i) {
        // Width 2 with '0' fill gives 01..09, so the key is N03 and not N3.
        const QString nr = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        ds.setDisplayLabel(QStringLiteral("N") + nr, QStringLiteral("Bauteil %1").arg(i));
        ds.setDisplayLabel(QStringLiteral("P") + nr, QStringLiteral("Bauteil %1 Kontakt +").arg(i));
        ds.setDisplayLabel(QStringLiteral("M") + nr, QStringLiteral("Bauteil %1 Kontakt -").arg(i));
    }
}

}  // namespace udmhtrb
