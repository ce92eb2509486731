// The telegram texts, the reply cutting and the link's handling of received text, run on an
// in-memory transport (the link's own seam); the send-and-wait over a real socket is in
// plcsocket_test.cpp.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/datetime.h"
#include "plclink.h"
#include "udmhtrb_types.h"
#include "zklib_str.h"
#include "startbeispiel.h"

namespace {

std::string u8(const QString &s)
{
    return s.toStdString();
}

// ---- Telegrams ----

TEST(PlcTelegramm, RoundsHalvesToEven)
{
    struct Case {
        long double x;
        int64_t expected;
    };
    const Case cases[] = {{22.5L, 22}, {23.5L, 24}, {-2.5L, -2}, {-3.5L, -4}, {0.5L, 0}, {1.5L, 2},
                          {202.5L, 202}, {2.4999L, 2}, {2.5001L, 3}, {-0.4L, 0}, {7.0L, 7}};
    for (const Case &c : cases)
        EXPECT_EQ(RoundHalfEven(c.x), c.expected) << double(c.x);
    EXPECT_THROW(RoundHalfEven(std::numeric_limits<long double>::quiet_NaN()), std::out_of_range);
    EXPECT_THROW(RoundHalfEven(std::numeric_limits<long double>::infinity()), std::out_of_range);
    EXPECT_THROW(RoundHalfEven(1e30L), std::out_of_range);
}

TEST(PlcTelegramm, FixedAndSimpleTelegrams)
{
    const TDateTime t = platform::encodeDate(2026, 3, 7) + (9 * 3600 + 5 * 60 + 4) / 86400.0;
    const std::vector<std::pair<QString, const char *>> cases = {
        {Statusabfrage(), "Z;"},
        {Datensatzabfrage(), "D;"},
        {Datensatzabfrage(13), "D13;"},
        {Uhrzeittelegramm(t), "T260307090504;"},
        {Fortsetztelegramm(), "F;"},
        {Abmeldetelegramm(), "M;"},
        {Stoptelegramm(false), "A0;"},
        {Stoptelegramm(true), "A1;"},
        {Inittelegramm(InitWerte{}), "I200,110,50,3000,1500;"},
        {Inittelegramm(InitWerte{-5, 90, 0, 4095, 1.2345}), "I-50,90,0,4095,1234;"},
        // Exact halves go to the even neighbour: 20.25 * 10 = 202.5, 0.0625 mA = 62.5 µA.
        {Einstelltelegramm(20.25, 600.5, 0.0625, 3.0, 2), "C202,600,62,3000,2;"},
        {Einstelltelegramm(-10.25, 0.4, 150.0, 0.0, 0), "C-102,0,150000,0,0;"},
        // The product of the binary value counts: 0.0125 lies a little above, -10.35 a little
        // above -10.35 too.
        {Einstelltelegramm(0, 0, 0.0125, 0, 0), "C0,0,13,0,0;"},
        {Einstelltelegramm(-10.35, 0, 0, 0, 0), "C-103,0,0,0,0;"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(u8(got), want);
    EXPECT_THROW(Einstelltelegramm(std::nan(""), 0, 0, 0, 0), std::out_of_range);
}


TEST(PlcTelegramm, StartTelegramFromOrderHeader)
{
    EXPECT_EQ(u8(Starttelegramm(startBeispielKopf(), 20)),
              "S412,0,1500,0,0,600,500,3000,1,2995200,600,3600000,3600,0,111000000111000000;");

    // The optional temperatures follow their switches; the cooling carries the line's rest
    // temperature; a first phase longer than the test gives 0; flags of position 9 at the ends.
    TAuftragskopf k = startBeispielKopf();
    k.WARTENBISTEMP = true;
    k.VORLAUFTEMP = 80.25;   // 802.5 -> 802
    k.NACHLAUFMESSEN = true;
    k.NACHLAUFTEMP = 40.35;  // 403.5 -> 404 (40.35 is a little above in binary)
    k.KUEHLENBEIENDE = true;
    k.DAUER_1_STD = 1200;
    k.RESTLAUFZEIT = 0.125;  // h -> s
    k.ANZAHLDATENSAETZE = 17;
    k.P01 = k.P02 = k.P03 = k.M01 = k.M02 = k.M03 = false;
    k.P09 = true;
    k.M09 = true;
    const QStringList f = Starttelegramm(k, 25).chopped(1).mid(1).split(u',');
    ASSERT_EQ(f.size(), 15);
    EXPECT_EQ(u8(f[1]), "802");
    EXPECT_EQ(u8(f[3]), "404");
    EXPECT_EQ(u8(f[4]), "250");
    EXPECT_EQ(u8(f[9]), "0");
    EXPECT_EQ(u8(f[11]), "450");
    EXPECT_EQ(u8(f[13]), "17");
    EXPECT_EQ(u8(f[14]), "000000001000000001");
}

// ---- Cutting one reply out of the buffer ----

TEST(PlcAntwortSchnitt, OneAttemptOnTheBuffer)
{
    struct Case {
        const char *name;
        QChar expected;
        QString before;
        std::optional<QString> reply;
        QString after;
    };
    const QChar Z(u'Z');
    const QString hoch = QStringLiteral("Z1,\u00e4\u20ac\u0081,x#");  // text above 0x7F
    const std::vector<Case> cases = {
        {"whole reply", Z, "Z1,2#", QStringLiteral("Z1,2"), ""},
        {"leading # removed", Z, "#Z1#", QStringLiteral("Z1"), ""},
        {"only the first # of a stream removed", Z, "###Z1#", QStringLiteral("Z1"), ""},
        {"text in front dropped", Z, "xxZ1#", QStringLiteral("Z1"), ""},
        {"foreign reply in front dropped", Z, "D5#Z1#", QStringLiteral("Z1"), ""},
        {"foreign reply dropped, own one incomplete", Z, "D5#Z1", std::nullopt, "Z1"},
        {"second reply stays", Z, "Z1#Z2#", QStringLiteral("Z1"), "Z2#"},
        {"nothing expected", QChar(), "Z1#", std::nullopt, "Z1#"},
        {"nothing expected, leading # still removed", QChar(), "#Z1#", std::nullopt, "Z1#"},
        {"reply not closed", Z, "Z1,2,3", std::nullopt, "Z1,2,3"},
        {"letter not asked for", Z, "D5#", std::nullopt, "D5#"},
        {"empty buffer", Z, "", std::nullopt, ""},
        {"only #", Z, "#", std::nullopt, ""},
        {"garbage without letter or #", Z, "abc\x01\x02", std::nullopt, "abc\x01\x02"},
        {"letter only reply", QChar(u'A'), "A#", QStringLiteral("A"), ""},
        {"several foreign replies: only up to the letter dropped", Z, "D1#D2#xZ3#", QStringLiteral("Z3"), ""},
        {"letter inside foreign text counts", Z, "xZy#Z2#", QStringLiteral("Zy"), "Z2#"},
        {"bytes above 0x7F kept", Z, hoch + "T", hoch.chopped(1), "T"},
        {"empty fields kept", Z, "Z,,,#", QStringLiteral("Z,,,"), ""},
    };
    for (const Case &c : cases) {
        QString puffer = c.before;
        const std::optional<QString> got = AntwortAusschneiden(puffer, c.expected);
        EXPECT_EQ(got.has_value(), c.reply.has_value()) << c.name;
        if (got && c.reply) {
            EXPECT_EQ(u8(*got), u8(*c.reply)) << c.name;
        }
        EXPECT_EQ(u8(puffer), u8(c.after)) << c.name;
    }
}

TEST(PlcAntwortSchnitt, BufferKeepsTheNewestText)
{
    QString puffer;
    PufferAnhaengen(puffer, QString(40000, u'x'));
    EXPECT_EQ(puffer.size(), 40000);
    PufferAnhaengen(puffer, QString(40000, u'y') + QStringLiteral("Z1"));
    ASSERT_EQ(puffer.size(), kEmpfangspufferMax);
    EXPECT_TRUE(puffer.endsWith(QStringLiteral("yZ1")));
    EXPECT_EQ(puffer.count(u'y'), 40000);

    // One chunk larger than the bound keeps its own end.
    QString einzeln;
    PufferAnhaengen(einzeln, QString(kEmpfangspufferMax + 10, u'q') + QStringLiteral("Z7#"));
    EXPECT_EQ(einzeln.size(), kEmpfangspufferMax);
    EXPECT_EQ(u8(*AntwortAusschneiden(einzeln, u'Z')), "Z7");
}

// ---- The link on an in-memory transport ----

// Delivers scripted text and records what was sent; can refuse to send.
class TextTransport : public PlcTransport {
public:
    void sendText(const QString &text) override
    {
        if (refuse)
            throw PlcSendError("refused");
        sent << text;
    }
    QString receiveAll() override
    {
        const QString t = incoming;
        incoming.clear();
        return t;
    }
    bool hasPendingInput() const override { return !incoming.isEmpty(); }

    QStringList sent;
    QString incoming;
    bool refuse = false;
};

struct Reply {
    QChar letter;
    QString text;
    bool error;
};

class PlcLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ListSeparator = u';';
        link.FehlerTexte = &Fehler_Texte;
        link.Online = true;
        link.OnAntwort = [this](QChar l, const QString &t, bool e) { replies.push_back({l, t, e}); };
        link.OnAktivitaet = [this] { ++activity; };
        link.OnStatusAnzeigen = [this] { ++displays; };
        link.LogSchreiben = [this](const QString &c, const QString &t) { log << c + u'|' + t; };
    }
    void receive(const QString &text)
    {
        transport.incoming = text;
        link.MpSocketRead();
    }

    TextTransport transport;
    PlcLink link{&transport};
    std::vector<Reply> replies;
    QStringList log;
    int activity = 0;
    int displays = 0;
};

TEST_F(PlcLinkTest, SendAndReplyWalkThroughTheTwoStates)
{
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("Z;")));
    EXPECT_EQ(transport.sent, QStringList{"Z;"});
    EXPECT_EQ(link.ErwarteteAntwort, QChar(u'Z'));
    EXPECT_TRUE(link.WarteAufAntwort);

    receive(QStringLiteral("Z20260101120000,1"));  // split reply: first part
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(link.WarteAufAntwort);
    receive(QStringLiteral(",0#"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].letter, QChar(u'Z'));
    EXPECT_EQ(u8(replies[0].text), "20260101120000,1,0");
    EXPECT_FALSE(replies[0].error);
    EXPECT_FALSE(link.WarteAufAntwort);
    EXPECT_TRUE(link.ErwarteteAntwort.isNull());
    EXPECT_TRUE(link.Empfangspuffer.isEmpty());
    EXPECT_EQ(ListSeparator, QChar(u','));  // set before any field is read
    EXPECT_EQ(activity, 2);
    EXPECT_EQ(displays, 2);
    EXPECT_EQ(log, (QStringList{"O|Z;", "I|Z20260101120000,1", "I|,0#"}));
}

TEST_F(PlcLinkTest, SecondReplyOfOneReceiveWaitsForTheNextTelegram)
{
    link.BefehlSenden(QStringLiteral("Z;"));
    receive(QStringLiteral("Z1#Z2#"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(u8(replies[0].text), "1");
    EXPECT_EQ(u8(link.Empfangspuffer), "Z2#");

    // Nothing expected: a receive event leaves it alone.
    receive(QString());
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(u8(link.Empfangspuffer), "Z2#");

    // After the next "Z;" the late reply is taken for its answer; the new one stays.
    link.BefehlSenden(QStringLiteral("Z;"));
    receive(QStringLiteral("Z3#"));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(u8(replies[1].text), "2");
    EXPECT_EQ(u8(link.Empfangspuffer), "Z3#");
}

TEST_F(PlcLinkTest, EmptyReceiveLogsAndAppendsNothing)
{
    receive(QString());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(link.Empfangspuffer.isEmpty());
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(activity, 1);
}

TEST_F(PlcLinkTest, ErrorRepliesAndLetterOnlyReplies)
{
    struct Case {
        const char *telegram;
        const char *reply;
        bool handled;
        bool error;
        const char *text;
        const char *stoertext;
    };
    const Case cases[] = {
        {"A0;", "A#", false, false, "", "alt"},
        {"C202,600,12,3000,2;", "C?#", true, true, "?", "Befehl C unbekannt"},
        {"S1;", "SE12#", true, true, "12", "Trafo <0> nicht erreichbar"},
        {"Z;", "ZF2,205#", true, true, "2,205", "Haube offen"},  // the detail is not used
        {"M;", "ME#", true, true, "", ""},                         // no code: no text
        {"D;", "DE45#", true, true, "45", "Fehler 45"},
        {"F;", "F0#", true, false, "0", "alt"},
    };
    for (const Case &c : cases) {
        replies.clear();
        link.Stoertext = QStringLiteral("alt");
        link.BefehlSenden(QString::fromLatin1(c.telegram));
        receive(QString::fromLatin1(c.reply));
        EXPECT_FALSE(link.WarteAufAntwort) << c.reply;
        ASSERT_EQ(replies.size(), c.handled ? 1u : 0u) << c.reply;
        if (c.handled) {
            EXPECT_EQ(replies[0].letter, QChar(QLatin1Char(c.telegram[0]))) << c.reply;
            EXPECT_EQ(replies[0].error, c.error) << c.reply;
            EXPECT_EQ(u8(replies[0].text), c.text) << c.reply;
        }
        EXPECT_EQ(u8(link.Stoertext), c.stoertext) << c.reply;
    }
}

TEST_F(PlcLinkTest, OfflineLinkSendsAndLogsNothing)
{
    link.Online = false;
    link.WarteAufAntwort = true;  // would otherwise wait
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("Z;")));
    EXPECT_TRUE(transport.sent.isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PlcLinkTest, RefusedSendLogsNothingButStillWaits)
{
    transport.refuse = true;
    EXPECT_FALSE(link.TelegrammSenden(QStringLiteral("Z;")));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(link.ErwarteteAntwort.isNull());

    // Through the send-and-wait: the result is true (no timeout), but the wait is now set and
    // no reply can end it, so the next telegram costs the full Timeout.
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("Z;")));
    EXPECT_TRUE(link.WarteAufAntwort);
    EXPECT_TRUE(link.ErwarteteAntwort.isNull());
    transport.refuse = false;
    link.Timeout = 150;
    EXPECT_FALSE(link.BefehlSenden(QStringLiteral("D;")));
    EXPECT_EQ(u8(link.Stoertext), "Timeout");
    EXPECT_EQ(transport.sent, QStringList{"D;"});
    EXPECT_EQ(link.ErwarteteAntwort, QChar(u'D'));
}

TEST_F(PlcLinkTest, WaitTakesPendingTextItself)
{
    // Text waiting in the transport while no receive event comes (its handler is busy further
    // up) must still end the wait of a send.
    link.Timeout = 3000;
    link.BefehlSenden(QStringLiteral("Z;"));
    transport.incoming = QStringLiteral("Z1#");
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("D;")));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(transport.sent, (QStringList{"Z;", "D;"}));
    EXPECT_EQ(link.ErwarteteAntwort, QChar(u'D'));
}

TEST_F(PlcLinkTest, NeverClosedReplyStaysBounded)
{
    link.BefehlSenden(QStringLiteral("Z;"));
    for (int i = 0; i < 40; ++i)
        receive(QString(4000, u'Z'));  // a letter everywhere, never a "#"
    EXPECT_EQ(link.Empfangspuffer.size(), kEmpfangspufferMax);
    EXPECT_TRUE(link.WarteAufAntwort);
    receive(QStringLiteral("Z9#"));
    ASSERT_EQ(replies.size(), 1u);
    // The newest 64 KiB: the letter, the letters after it and "9" (the "#" is not part of it).
    EXPECT_EQ(replies[0].text.size(), kEmpfangspufferMax - 2);
    EXPECT_TRUE(replies[0].text.endsWith(QStringLiteral("ZZ9")));
    EXPECT_TRUE(link.Empfangspuffer.isEmpty());
}

TEST_F(PlcLinkTest, TraceCategoriesByKind)
{
    const std::pair<int, const char *> cases[] = {{0, " "}, {1, "S"}, {2, "I"}, {3, "O"}, {4, "S"}, {7, ""}};
    for (const auto &[kind, category] : cases)
        link.Protokollieren(kind, QStringLiteral("t"));
    link.Protokollieren(1, QString());
    EXPECT_EQ(log, (QStringList{" |t", "S|t", "I|t", "O|t", "S|t", "|t"}));
}

}  // namespace
