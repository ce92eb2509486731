#include "plclink.h"

#include <cmath>
#include <limits>

#include "platform/clock.h"
#include "plcreplies.h"
#include "udmhtrb_types.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "zklib_logging.h"
#include "zklib_str.h"

namespace {

int64_t ticksPerMs()
{
    // Set by the start-up; a caller before it (a test) gets the counter's own factor.
    return TicksPerMs > 0 ? TicksPerMs : std::max<int64_t>(1, platform::performanceFrequency() / 1000);
}

// A product of 32-bit integers as the 32-bit integer arithmetic of the telegram fields gives it
// (wrapping instead of undefined behaviour on absurd settings).
int32_t mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

const TextTabelle41 &leereTabelle()
{
    static const TextTabelle41 leer{};
    return leer;
}

}  // namespace

// ---- Telegrams ----

int64_t RoundHalfEven(long double x)
{
    // 2^63 is exact in long double; anything at or beyond it (and NaN) has no 64-bit value.
    constexpr long double grenze = 9223372036854775808.0L;
    if (!(x > -grenze && x < grenze))
        throw std::out_of_range("Wert ausserhalb des ganzzahligen Bereichs");
    const long double unten = std::floor(x);
    const long double rest = x - unten;
    long double r = unten;
    if (rest > 0.5L || (rest == 0.5L && std::fmod(unten, 2.0L) != 0))
        r = unten + 1;
    if (r >= grenze)
        throw std::out_of_range("Wert ausserhalb des ganzzahligen Bereichs");
    return static_cast<int64_t>(r);
}

QString Telegramm(QChar letter, std::initializer_list<int64_t> fields)
{
    QString t(letter);
    bool first = true;
    for (int64_t f : fields) {
        if (!first)
            t += u',';
        t += QString::number(f);
        first = false;
    }
    t += u';';
    return t;
}

QString Statusabfrage()
{
    return QStringLiteral("Z;");
}

QString Datensatzabfrage()
{
    return QStringLiteral("D;");
}

QString Datensatzabfrage(int32_t satznr)
{
    return Telegramm(u'D', {satznr});
}

QString Uhrzeittelegramm(TDateTime jetzt)
{
    return QStringLiteral("T") + FormatStamp(jetzt) + u';';
}

QString Fortsetztelegramm()
{
    return QStringLiteral("F;");
}

QString Abmeldetelegramm()
{
    return QStringLiteral("M;");
}

QString Stoptelegramm(bool nachAbschaltkriterien)
{
    return nachAbschaltkriterien ? QStringLiteral("A1;") : QStringLiteral("A0;");
}

QString Inittelegramm(const InitWerte &w)
{
    return Telegramm(u'I', {mul32(w.Ruhetemp, 10), w.U_max_Prozent, w.DAC_Min, w.DAC_Max,
                            RoundHalfEven(static_cast<long double>(w.DAC_Faktor) * 1000)});
}

QString Einstelltelegramm(double solltemp, double sollspannung, double maxStrom, double maxStromGesamt,
                          int32_t genKonfig)
{
    return Telegramm(u'C', {RoundHalfEven(static_cast<long double>(solltemp) * 10),
                            RoundHalfEven(static_cast<long double>(sollspannung)),
                            RoundHalfEven(static_cast<long double>(maxStrom) * 1000),
                            RoundHalfEven(static_cast<long double>(maxStromGesamt) * 1000), genKonfig});
}

QString Starttelegramm(const TAuftragskopf &k, int32_t ruhetemp)
{
    const int32_t nachPhase1 = sub32(mul32(k.DAUER_GESAMT_STD, 3600), mul32(k.DAUER_1_STD, 3600));
    QString flags;
    for (int i = 0; i < 9; ++i)
        flags += k.*KopfPlus[i] ? u'1' : u'0';
    for (int i = 0; i < 9; ++i)
        flags += k.*KopfMinus[i] ? u'1' : u'0';

    QString t = Telegramm(
        u'S', {k.AUFTRAGKEY,
               k.WARTENBISTEMP ? RoundHalfEven(static_cast<long double>(k.VORLAUFTEMP) * 10) : 0,
               RoundHalfEven(static_cast<long double>(k.T_C) * 10),
               k.NACHLAUFMESSEN ? RoundHalfEven(static_cast<long double>(k.NACHLAUFTEMP) * 10) : 0,
               k.KUEHLENBEIENDE ? mul32(ruhetemp, 10) : 0,
               RoundHalfEven(static_cast<long double>(k.U_S)),
               RoundHalfEven(static_cast<long double>(k.I_RM_MAX) * 1000),
               RoundHalfEven(static_cast<long double>(k.I_RM_SUM_MAX) * 1000),
               k.GENERATORKONFIG,
               nachPhase1 < 0 ? 0 : nachPhase1,
               mul32(k.SPEICHERFREQ_1_MIN, 60),
               static_cast<int32_t>(RoundHalfEven(static_cast<long double>(k.RESTLAUFZEIT) * 3600)),
               mul32(k.SPEICHERFREQ_GESAMT_MIN, 60),
               k.ANZAHLDATENSAETZE});
    t.chop(1);  // the flags field is text: appended before the closing ";"
    t += u',' + flags + u';';
    return t;
}

// ---- Receive buffer and reply cutting ----

void PufferAnhaengen(QString &puffer, const QString &text)
{
    puffer += text;
    // Bound of the buffer. Without it, text that never forms an expected reply (a peer that
    // talks without "#", a stream of foreign replies while nothing is expected) would grow the
    // buffer without limit. The oldest text goes first: a reply still to come lies at the end.
    if (puffer.size() > kEmpfangspufferMax)
        puffer.remove(0, puffer.size() - kEmpfangspufferMax);
}

std::optional<QString> AntwortAusschneiden(QString &puffer, QChar erwartet)
{
    if (puffer.isEmpty())
        return std::nullopt;
    if (puffer.at(0) == u'#')
        puffer.remove(0, 1);
    if (erwartet.isNull())
        return std::nullopt;
    qsizetype p = puffer.indexOf(erwartet);
    qsizetype h = puffer.indexOf(u'#');
    if (p < 0 || h < 0)
        return std::nullopt;
    if (h < p) {
        // The rest of a late or foreign reply in front of the letter is dropped unread.
        puffer.remove(0, p);
        p = 0;
        h = puffer.indexOf(u'#');
        if (h < 0)
            return std::nullopt;
    }
    QString antwort = puffer.mid(p, h - p);
    puffer.remove(0, h + 1);
    return antwort;
}

// ---- The link ----

PlcLink::PlcLink(PlcTransport *transport)
    : LogSchreiben([](const QString &category, const QString &text) { WriteLog(category, text); }),
      transport_(transport)
{
}

bool PlcLink::BefehlSenden(const QString &telegram)
{
    const int64_t start = platform::performanceCounter();
    if (!Online)
        return true;
    bool ergebnis = true;
    try {
        bool timeout = false;
        while (WarteAufAntwort && !timeout) {
            const int64_t vergangen = (platform::performanceCounter() - start) / ticksPerMs();
            if (vergangen > Timeout)
                timeout = true;
            DelayMs(100);
            // A receive event cannot run while its own handler is waiting further up (the
            // socket does not report new text again before the handler returned): text that
            // arrived meanwhile is taken here, so no reply is left unread.
            if (transport_ && transport_->hasPendingInput())
                MpSocketRead();
        }
        if (timeout) {
            Stoertext = QStringLiteral("Timeout");
            ergebnis = false;
        }
        TelegrammSenden(telegram);
        WarteAufAntwort = true;
    } catch (...) {
        return false;
    }
    return ergebnis;
}

bool PlcLink::TelegrammSenden(const QString &telegram)
{
    try {
        if (!transport_)
            throw PlcSendError("keine Verbindung");
        transport_->sendText(telegram);
        Protokollieren(3, telegram);
        ErwarteteAntwort = telegram.isEmpty() ? QChar() : telegram.at(0);
    } catch (...) {
        return false;
    }
    return true;
}

bool PlcLink::InitSenden(const InitWerte &w)
{
    return BefehlSenden(Inittelegramm(w));
}

void PlcLink::MpSocketRead()
{
    const QString text = transport_ ? transport_->receiveAll() : QString();
    Protokollieren(2, text);
    if (!text.isEmpty())
        PufferAnhaengen(Empfangspuffer, text);
    if (OnAktivitaet)
        OnAktivitaet();
    AntwortAuswerten();
    if (OnStatusAnzeigen)
        OnStatusAnzeigen();
}

void PlcLink::AntwortAuswerten()
{
    std::optional<QString> antwort = AntwortAusschneiden(Empfangspuffer, ErwarteteAntwort);
    if (!antwort)
        return;
    ErwarteteAntwort = QChar();
    WarteAufAntwort = false;

    const QChar letter = antwort->at(0);
    QString rest = antwort->mid(1);
    if (rest.isEmpty())
        return;  // the reply only ended the wait

    ListSeparator = u',';
    bool fehler = false;
    if (rest.at(0) == u'?') {
        Stoertext = QStringLiteral("Befehl ") + letter + QStringLiteral(" unbekannt");
        fehler = true;
    } else if (rest.at(0) == u'E' || rest.at(0) == u'F') {
        rest.remove(0, 1);
        Stoertext = FehlerText(ExtractFieldInt(rest, 1), 0, FehlerTexte ? *FehlerTexte : leereTabelle());
        fehler = true;
    }
    if (OnAntwort)
        OnAntwort(letter, rest, fehler);
}

void PlcLink::Protokollieren(int kind, const QString &text)
{
    if (text.isEmpty() || !LogSchreiben)
        return;
    QString category;
    switch (kind) {
    case 0: category = QStringLiteral(" "); break;
    case 1: category = QStringLiteral("S"); break;
    case 2: category = QStringLiteral("I"); break;
    case 3: category = QStringLiteral("O"); break;
    case 4: category = QStringLiteral("S"); break;
    default: break;
    }
    LogSchreiben(category, text);
}
