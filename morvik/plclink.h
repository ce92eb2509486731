#pragma once
// The controller's telegram link to the line's PLC: the text of every telegram the controller
// sends, the send-and-wait rule (one telegram outstanding at a time), the receive buffer and
// the cutting of one reply per receive event, and the trace lines of the dialogue.
//
// The link reaches its transport only through PlcTransport (send text, take all received
// text, is received text waiting), so it runs on a real socket (PlcSocket) as well as on any
// stand-in that delivers text.
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "platform/datetime.h"

struct TAuftragskopf;

// ---- Transport ----

// Raised by a transport that cannot take a telegram (not connected, write refused).
struct PlcSendError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PlcTransport {
public:
    virtual ~PlcTransport() = default;
    // Hands the whole text to the connection, adding nothing; throws PlcSendError when the
    // connection is not usable.
    virtual void sendText(const QString &text) = 0;
    // All text that has arrived and was not taken yet; possibly empty.
    virtual QString receiveAll() = 0;
    // Received text is waiting to be taken.
    virtual bool hasPendingInput() const = 0;
};

// ---- Telegrams ----

// Rounds to the nearest integer, halves to the even neighbour (22.5 -> 22, 23.5 -> 24).
// Throws std::out_of_range for NaN, infinities and values beyond the 64-bit range.
int64_t RoundHalfEven(long double x);

// The letter, the fields in decimal joined by ",", then ";".
QString Telegramm(QChar letter, std::initializer_list<int64_t> fields);

QString Statusabfrage();                       // "Z;"
QString Datensatzabfrage();                    // "D;"
QString Datensatzabfrage(int32_t satznr);      // "D" n ";"
QString Uhrzeittelegramm(TDateTime jetzt);     // "T" yymmddhhnnss ";"
QString Fortsetztelegramm();                   // "F;"
QString Abmeldetelegramm();                    // "M;"
// "A1;" stops after the switch-off criteria, "A0;" stops now.
QString Stoptelegramm(bool nachAbschaltkriterien);

// The settings of the line's section that the Inittelegramm carries.
struct InitWerte {
    int32_t Ruhetemp = 20;        // °C
    int32_t U_max_Prozent = 110;
    int32_t DAC_Min = 50;
    int32_t DAC_Max = 3000;
    double DAC_Faktor = 1.5;
};
QString Inittelegramm(const InitWerte &w);

// The manual set points: temperature °C, voltage V, current limits mA, generator
// configuration 0..3 (the item index of the selection).
QString Einstelltelegramm(double solltemp, double sollspannung, double maxStrom, double maxStromGesamt,
                          int32_t genKonfig);

// The 15 fields of the start from the order header; `ruhetemp` is the line's setting.
QString Starttelegramm(const TAuftragskopf &kopf, int32_t ruhetemp);

// ---- Receive buffer and reply cutting ----

// The bound of the receive buffer, in characters.
constexpr qsizetype kEmpfangspufferMax = 64 * 1024;

// Appends received text to the buffer and keeps at most kEmpfangspufferMax characters,
// dropping from the front.
void PufferAnhaengen(QString &puffer, const QString &text);

// One cutting attempt on the buffer. Removes a leading "#"; with an expected letter, cuts the
// first complete reply of that letter (returned with its letter, without the "#") and drops
// whatever stood in front of it. Returns nothing when no reply is expected or none is
// complete yet; the buffer may still have lost its leading "#" or the rest of a foreign reply.
std::optional<QString> AntwortAusschneiden(QString &puffer, QChar erwartet);

using TextTabelle41 = std::array<QString, 41>;

// ---- The link ----

class PlcLink {
public:
    explicit PlcLink(PlcTransport *transport = nullptr);

    void setTransport(PlcTransport *transport) { transport_ = transport; }
    PlcTransport *transport() const { return transport_; }

    // State of the dialogue (the window starts idle with an empty buffer).
    QString Empfangspuffer;
    QChar ErwarteteAntwort;          // the zero character when no reply is expected
    bool WarteAufAntwort = false;
    bool Online = false;
    int64_t Timeout = 5000;          // ms
    QString Stoertext;
    // The fault texts for error replies; the data module's Fehler_Texte in the program. With
    // none set, the texts of codes 1 to 40 are empty.
    const TextTabelle41 *FehlerTexte = nullptr;

    // Reply handling: letter, the text after the letter (after an "E"/"F" marker), and
    // whether it is an error reply. Not called for a reply that holds only its letter.
    std::function<void(QChar letter, const QString &text, bool fehler)> OnAntwort;
    // A receive event happened (the window stamps its link activity).
    std::function<void()> OnAktivitaet;
    // Refresh of the status display after every receive event.
    std::function<void()> OnStatusAnzeigen;
    // Where trace lines go; the program log's WriteLog unless replaced.
    std::function<void(const QString &category, const QString &text)> LogSchreiben;

    // Sends one telegram once the previous reply was cut out, waiting at most Timeout.
    // False after a timeout (the telegram is sent nonetheless) or an exception; true
    // otherwise, also when nothing was sent because the link is not Online.
    bool BefehlSenden(const QString &telegram);
    // Hands one telegram to the transport now and records it; false when the send raised.
    bool TelegrammSenden(const QString &telegram);
    // Builds the Inittelegramm from the settings and sends it with BefehlSenden.
    bool InitSenden(const InitWerte &w);
    // The receive event: takes the received text and handles at most one reply.
    void MpSocketRead();
    // Cuts the next reply out of the buffer and hands it on.
    void AntwortAuswerten();
    // One trace line: kind 1 and 4 "S", 2 "I" (received), 3 "O" (sent), 0 " ", others "".
    void Protokollieren(int kind, const QString &text);

private:
    PlcTransport *transport_ = nullptr;
};
