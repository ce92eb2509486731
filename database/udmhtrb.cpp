// The data module: components, connection set-up, the order dataset's handlers, the order
// header, measurement records with their fallback file, new-order defaults and row deletion.
#include "udmhtrb.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iberror.h>
#include <utility>

#include "firebird/client.h"
#include "firebird/error.h"
#include "firebird/statement.h"
#include "platform/msgbox.h"
#include "platform/textcodec.h"
#include "udmhtrb_msg.h"
#include "zklib_ini.h"
#include "zklib_logging.h"
#include "zklib_str.h"

QString AuftraegeSQL = QStringLiteral("Select * from AUFTRAEGE order by Messnr");
QHash<QString, firebird::Value> AuftraegeSQLParams;
TDMhtrb *DMHTRB = nullptr;

namespace {

UPDAuftragTrace g_trace = nullptr;

using firebird::Value;

const QString kPasswortVorgabe = QStringLiteral("bluegrove");
constexpr auto kWiederverbindenNach = std::chrono::seconds(5);
// A connection that the start could not make (the file held by another engine, the server not
// yet up) is tried again at this distance, for as long as the program runs.
constexpr auto kStartWiederholenNach = std::chrono::seconds(10);

QStringList nummeriert(const QString &prefix)
{
    QStringList l;
    for (int i = 1; i <= 9; ++i)
        l << prefix + QString::number(i).rightJustified(2, QLatin1Char('0'));
    return l;
}

// The 56 columns of AUFTRAEGE in the order of the statements.
QStringList auftragSpalten()
{
    QStringList l{"MESSNR", "BAUNR", "BAUFORM", "TYP", "AUFTRAGKEY", "DATENPFAD", "DATUM", "BEDIENER",
                  "STRANG", "KOMMENTAR", "U_AUFDRUCK", "PROZ_AUFDRUCK", "I_RM_MAX", "I_RM_SUM_MAX", "T_C", "U_S"};
    l << nummeriert("N") << nummeriert("P") << nummeriert("M");
    l << QStringList{"DAUER_1_STD", "SPEICHERFREQ_1_MIN", "DAUER_GESAMT_STD", "SPEICHERFREQ_GESAMT_MIN",
                     "RESTLAUFZEIT", "STATUS", "ANZAHLDATENSAETZE", "KUEHLENBEIENDE", "GENERATORKONFIG",
                     "WARTENBISTEMP", "VORLAUFTEMP", "NACHLAUFTEMP", "NACHLAUFMESSEN"};
    return l;
}

// The 40 columns of MESSDATEN in the order of the statements.
QStringList messSpalten()
{
    QStringList l{"AUFTRAGKEY", "ZEITPUNKT", "SATZNR", "STATUS", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX", "EREIGNIS"};
    l << nummeriert("T_");
    l << QStringList{"I_DRM_SUM", "I_RRM_SUM", "U_DRM", "U_RRM"};
    l << nummeriert("I_DRM_") << nummeriert("I_RRM_");
    return l;
}

// The 40 parameters of INS_MESSDATENSATZ in their order.
QStringList insParameter()
{
    QStringList l{"AUFTRAGKEY", "SATZNR", "STATUS", "ZEITPUNKT", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX", "EREIGNIS"};
    l << nummeriert("T_") << nummeriert("I_RRM_") << nummeriert("I_DRM_");
    l << QStringList{"I_DRM_SUM", "I_RRM_SUM", "U_DRM", "U_RRM"};
    return l;
}

QString parameterListe(const QStringList &namen, const QString &zeichen)
{
    QStringList p;
    for (const QString &n : namen)
        p << zeichen + n;
    return p.join(QStringLiteral(", "));
}

QString bedingungen(const QStringList &schluessel, const QString &tabelle)
{
    QStringList b;
    for (const QString &s : schluessel)
        b << tabelle + s + QStringLiteral(" = :OLD_") + s;
    return b.join(QStringLiteral(" and "));
}

// The field order of Auftraege.
QStringList auftragFeldfolge()
{
    QStringList l{"MESSNR", "AUFTRAGKEY", "DATENPFAD", "DATUM", "BEDIENER", "STRANG", "KOMMENTAR", "GENERATORKONFIG",
                  "U_AUFDRUCK", "PROZ_AUFDRUCK", "I_RM_MAX", "I_RM_SUM_MAX", "T_C", "U_S", "DAUER_1_STD",
                  "SPEICHERFREQ_1_MIN", "DAUER_GESAMT_STD", "SPEICHERFREQ_GESAMT_MIN", "RESTLAUFZEIT", "STATUS",
                  "ANZAHLDATENSAETZE"};
    l << nummeriert("N") << nummeriert("P") << nummeriert("M");
    l << QStringList{"KUEHLENBEIENDE", "WARTENBISTEMP", "BAUNR", "BAUFORM", "TYP", "VORLAUFTEMP", "NACHLAUFTEMP",
                     "NACHLAUFMESSEN"};
    return l;
}

// The field order of PrintAuftrag: the device columns right after U_S, GENERATORKONFIG between
// KUEHLENBEIENDE and WARTENBISTEMP.
QStringList printAuftragFeldfolge()
{
    QStringList l{"MESSNR", "AUFTRAGKEY", "DATENPFAD", "DATUM", "BEDIENER", "STRANG", "KOMMENTAR", "U_AUFDRUCK",
                  "PROZ_AUFDRUCK", "I_RM_MAX", "I_RM_SUM_MAX", "T_C", "U_S"};
    l << nummeriert("N") << nummeriert("P") << nummeriert("M");
    l << QStringList{"DAUER_1_STD", "SPEICHERFREQ_1_MIN", "DAUER_GESAMT_STD", "SPEICHERFREQ_GESAMT_MIN",
                     "RESTLAUFZEIT", "STATUS", "ANZAHLDATENSAETZE", "KUEHLENBEIENDE", "GENERATORKONFIG",
                     "WARTENBISTEMP", "BAUNR", "BAUFORM", "TYP", "VORLAUFTEMP", "NACHLAUFTEMP", "NACHLAUFMESSEN"};
    return l;
}

// The order row by its key as it was read: the one value that tells every two orders apart
// (two orders may both have empty measurement and build numbers).
QString schluesselBedingung(const QString &tabelle)
{
    return tabelle + QStringLiteral("AUFTRAGKEY = :OLD_AUFTRAGKEY");
}

void auftragStatements(firebird::Dataset &ds, const QStringList &feldfolge, bool aendernd)
{
    const QStringList spalten = auftragSpalten();
    const QString liste = spalten.join(QStringLiteral(", "));
    ds.setFieldOrder(feldfolge);
    if (!aendernd)
        return;
    // The database gives the new row its key; the insert returns it, so that the row is read
    // again, changed and deleted by its own key (a copied row still carries its source's key).
    ds.setInsertSql(QStringLiteral("INSERT INTO AUFTRAEGE(") + liste + QStringLiteral(") VALUES(") +
                    parameterListe(spalten, QStringLiteral(":")) + QStringLiteral(") RETURNING AUFTRAGKEY"));
    // A change writes only the columns the program changed, in the row of the order's key and
    // only where they still hold what the program read: the progress a controller writes
    // meanwhile (status, record count, remaining time) is never put back from an older copy,
    // and a measurement or build number changed in the editor is stored.
    ds.setKeyedUpdate(QStringLiteral("AUFTRAEGE"), QStringLiteral("AUFTRAGKEY"));
    // The remaining time follows a new total duration: for an order that has run (status 2 to
    // 8) it moves by the difference from what is stored when the change is written (the
    // controller writes it at every record), else it is the new total as the program set it.
    QStringList gelaufen;
    for (size_t i = 2; i <= 8; ++i)
        gelaufen << QLatin1Char('\'') + QString(AuftragsStatus_Texte[i]).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    ds.setDerivedField(QStringLiteral("RESTLAUFZEIT"),
                       QStringLiteral("CASE WHEN STATUS IN (%1) THEN COALESCE(RESTLAUFZEIT, 0) + "
                                      "COALESCE(CAST(:DAUER_GESAMT_STD AS INTEGER), 0) - "
                                      "COALESCE(CAST(:OLD_DAUER_GESAMT_STD AS INTEGER), 0) "
                                      "ELSE CAST(:RESTLAUFZEIT AS NUMERIC(18,2)) END")
                           .arg(gelaufen.join(QStringLiteral(", "))));
    ds.setDeleteSql(QStringLiteral("DELETE FROM AUFTRAEGE WHERE ") + schluesselBedingung(QString()));
    ds.setRefreshSql(QStringLiteral("SELECT ") + liste + QStringLiteral(" FROM AUFTRAEGE WHERE ") +
                     schluesselBedingung(QStringLiteral("AUFTRAEGE.")));
    for (const char *f : {"U_AUFDRUCK", "PROZ_AUFDRUCK", "I_RM_MAX", "I_RM_SUM_MAX", "T_C", "U_S"}) {
        ds.setDisplayFormat(f, QStringLiteral("#,##0.0000"));
        ds.setEditFormat(f, QStringLiteral("0.0000"));
    }
    ds.setDisplayFormat("RESTLAUFZEIT", QStringLiteral("#,##0.00"));
    ds.setEditFormat("RESTLAUFZEIT", QStringLiteral("0.00"));
    ds.setDisplayFormat("DATUM", QStringLiteral("dd.mm.yyyy"));
    ds.setRequired("STRANG", true);
    udmhtrb::auftragsfelderBenennen(ds);
}

void messStatements(firebird::Dataset &ds, bool aendernd)
{
    const QStringList spalten = messSpalten();
    const QString liste = spalten.join(QStringLiteral(", "));
    ds.setSelectSql(QStringLiteral("SELECT ") + liste +
                    QStringLiteral(" FROM MESSDATEN where auftragkey =:Auftragkey order by Satznr"));
    ds.setFieldOrder(spalten);
    if (!aendernd)
        return;
    const QStringList schluessel{"AUFTRAGKEY", "ZEITPUNKT", "SATZNR"};
    ds.setInsertSql(QStringLiteral("INSERT INTO MESSDATEN(") + liste + QStringLiteral(") VALUES(") +
                    parameterListe(spalten, QStringLiteral(":")) + QStringLiteral(")"));
    QStringList set;
    for (const QString &s : spalten)
        if (!schluessel.contains(s))
            set << s + QStringLiteral(" = :") + s;
    ds.setUpdateSql(QStringLiteral("UPDATE MESSDATEN SET ") + set.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                    bedingungen(schluessel, QString()));
    ds.setDeleteSql(QStringLiteral("DELETE FROM MESSDATEN WHERE ") + bedingungen(schluessel, QString()));
    ds.setRefreshSql(QStringLiteral("SELECT ") + liste + QStringLiteral(" FROM MESSDATEN WHERE ") +
                     bedingungen(schluessel, QStringLiteral("MESSDATEN.")));
    for (const QString &s : spalten) {
        if (s == QLatin1String("ZEIT_STD")) {
            ds.setDisplayFormat(s, QStringLiteral("#,##0.0000"));
            ds.setEditFormat(s, QStringLiteral("0.0000"));
        } else if (s.startsWith(QLatin1String("T_")) || s.startsWith(QLatin1String("I_")) ||
                   s.startsWith(QLatin1String("U_"))) {
            ds.setDisplayFormat(s, QStringLiteral("#,##0.00"));
            ds.setEditFormat(s, QStringLiteral("0.00"));
        }
    }
    ds.setDisplayFormat("ZEITPUNKT", QStringLiteral("DD.MM.YY hh:mm:ss"));
}

// ---- The values of one insert call, in the types of the procedure's parameters ----

struct Umwandlung {
    QString fehler;  // the first parameter that could not take its value

    // The scaled integer of v; false (and the name noted) when it does not fit NUMERIC(18, scale).
    bool dezimal(const char *name, double v, int scale, qint64 *raw)
    {
        const double d = v * static_cast<double>(firebird::powerOfTen(scale));
        if (!std::isfinite(d) || std::fabs(d) > 999999999999999999.0) {
            if (fehler.isEmpty())
                fehler = QString::fromLatin1(name);
            *raw = 0;
            return false;
        }
        *raw = std::llround(d);
        return true;
    }
    // Rounded as the client rounds a timestamp: to 1/10000 s; false outside the years 1 to 9999.
    bool zeitpunkt(TDateTime &t)
    {
        if (!std::isfinite(t) || t < -693593 || t > 2958465) {
            if (fehler.isEmpty())
                fehler = QStringLiteral("ZEITPUNKT");
            return false;
        }
        constexpr double kEinheiten = 864000000.0;
        const double tag = std::floor(t);
        t = tag + static_cast<double>(std::llround((t - tag) * kEinheiten)) / kEinheiten;
        return true;
    }
    void text(const char *name, const QString &t, int laenge)
    {
        if (platform::toCp1252(t).size() > laenge && fehler.isEmpty())
            fehler = QString::fromLatin1(name);
    }
};

struct InsWerte {
    nachtrag::Werte datei;             // the values as the fallback file holds them
    std::vector<std::pair<QString, Value>> parameter;
    QString fehler;
};

InsWerte insWerte(const nachtrag::Werte &roh, const QString &status, bool mitStatus)
{
    Umwandlung u;
    InsWerte w;
    w.datei = roh;
    // Each value in the file is the converted one, unless it could not be converted.
    auto zahl = [&](const char *name, double &v, int scale) {
        qint64 raw = 0;
        if (u.dezimal(name, v, scale, &raw))
            v = static_cast<double>(raw) / static_cast<double>(firebird::powerOfTen(scale));
        w.parameter.emplace_back(QString::fromLatin1(name), Value::numeric(raw, -scale));
    };
    nachtrag::Werte &d = w.datei;
    w.parameter.emplace_back(QStringLiteral("AUFTRAGKEY"), Value(static_cast<int>(d.AUFTRAGKEY)));
    w.parameter.emplace_back(QStringLiteral("SATZNR"), Value(static_cast<int>(d.SATZNR)));
    if (mitStatus) {
        u.text("STATUS", status, 4);
        w.parameter.emplace_back(QStringLiteral("STATUS"), Value::bytes(platform::toCp1252(status)));
    } else {
        w.parameter.emplace_back(QStringLiteral("STATUS"), Value());
    }
    u.zeitpunkt(d.ZEITPUNKT);
    w.parameter.emplace_back(QStringLiteral("ZEITPUNKT"), Value::dateTime(d.ZEITPUNKT));
    zahl("ZEIT_STD", d.ZEIT_STD, 4);
    zahl("T_SOLL", d.T_SOLL, 2);
    zahl("I_MAX", d.I_MAX, 2);
    zahl("I_SUM_MAX", d.I_SUM_MAX, 2);
    u.text("EREIGNIS", d.EREIGNIS, 80);
    w.parameter.emplace_back(QStringLiteral("EREIGNIS"), Value(d.EREIGNIS));
    static const QStringList t = nummeriert("T_"), rrm = nummeriert("I_RRM_"), drm = nummeriert("I_DRM_");
    for (int i = 0; i < 9; ++i)
        zahl(t[i].toLatin1().constData(), d.T[size_t(i)], 2);
    for (int i = 0; i < 9; ++i)
        zahl(rrm[i].toLatin1().constData(), d.I_RRM[size_t(i)], 2);
    for (int i = 0; i < 9; ++i)
        zahl(drm[i].toLatin1().constData(), d.I_DRM[size_t(i)], 2);
    zahl("I_DRM_SUM", d.I_DRM_SUM, 2);
    zahl("I_RRM_SUM", d.I_RRM_SUM, 2);
    zahl("U_DRM", d.U_DRM, 2);
    zahl("U_RRM", d.U_RRM, 2);
    w.fehler = u.fehler;
    return w;
}

nachtrag::Werte rohwerte(const TMessdaten &m, const TAuftragskopf &h)
{
    nachtrag::Werte w;
    w.AUFTRAGKEY = m.AUFTRAGKEY;
    w.SATZNR = m.SATZNR;
    w.ZEITPUNKT = m.ZEITPUNKT;
    w.ZEIT_STD = m.ZEIT_STD;
    w.T_SOLL = h.T_C;
    w.I_MAX = h.I_RM_MAX;
    w.I_SUM_MAX = h.I_RM_SUM_MAX;
    w.EREIGNIS = m.EREIGNIS.left(40);  // the record's event text holds at most 40 characters
    for (size_t i = 0; i < 9; ++i) {
        w.T[i] = m.*MessT[i];
        w.I_RRM[i] = m.*MessIRRM[i];
        w.I_DRM[i] = m.*MessIDRM[i];
    }
    w.I_DRM_SUM = m.I_DRM_SUM;
    w.I_RRM_SUM = m.I_RRM_SUM;
    w.U_DRM = m.U_DRM;
    w.U_RRM = m.U_RRM;
    return w;
}

// The insert met a row of the same order and record number. That row may belong to another
// transaction that has not committed yet (the server gives the same error after the lock wait)
// and may still be rolled back: only a committed row counts, read in a transaction of its own.
bool schonGespeichert(const std::exception &e, firebird::Database &db, int32_t auftragkey, int32_t satznr)
{
    const auto *fb = dynamic_cast<const firebird::Error *>(&e);
    if (!fb || !(fb->hasGdsCode(isc_unique_key_violation) || fb->hasGdsCode(isc_no_dup)))
        return false;
    try {
        firebird::Transaction tr(db, firebird::Isolation::ReadCommitted);
        firebird::Statement st(tr, QStringLiteral("SELECT 1 FROM MESSDATEN WHERE AUFTRAGKEY = :K AND SATZNR = :N"));
        st.setParam(QStringLiteral("K"), Value(static_cast<int>(auftragkey)));
        st.setParam(QStringLiteral("N"), Value(static_cast<int>(satznr)));
        st.execute();
        const bool gefunden = st.fetch();
        st.close();
        tr.commit();
        return gefunden;
    } catch (...) {
        return false;
    }
}

// The database refused the values themselves: the same insert would fail again however often
// it is tried. A lost connection, a lock or a full disk is never taken for this.
bool inhaltAbgelehnt(const std::exception &e)
{
    const auto *fb = dynamic_cast<const firebird::Error *>(&e);
    if (!fb || fb->connectionLost())
        return false;
    static const long inhalt[] = {isc_arith_except,         isc_string_truncation,     isc_numeric_out_of_range,
                                  isc_convert_error,        isc_not_valid,             isc_check_constraint,
                                  isc_foreign_key,          isc_datetime_range_exceeded, isc_date_range_exceeded,
                                  isc_transliteration_failed, isc_malformed_string};
    for (long c : inhalt)
        if (fb->hasGdsCode(c))
            return true;
    return false;
}

Value variantWert(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return Value(v.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return Value(static_cast<qint64>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::QDateTime:
        return Value::dateTime(platform::fromQDateTime(v.toDateTime()));
    case QMetaType::QDate:
        return Value::dateTime(platform::fromQDate(v.toDate()));
    default:
        if (!v.isValid() || v.isNull())
            return Value();
        return Value(v.toString());
    }
}

// Reads the password without publishing it as a named variable; a missing key gets the
// default written back.
QString passwortLesen()
{
    OpenIni();
    platform::MemIniFile *ini = SettingsObject();
    if (!ini)
        return kPasswortVorgabe;
    const QString section = QStringLiteral("RERI_DB"), key = QStringLiteral("password");
    if (!ini->valueExists(section, key)) {
        ini->writeString(section, key, kPasswortVorgabe);
        ini->save();
    }
    return ini->readString(section, key, kPasswortVorgabe);
}

// The columns of the progress write after the key, in the order of UPD_AUFTRAG's parameters.
constexpr int kFortschrittSpalten = 6;

QString fortschrittSpalte(int i)
{
    static const QStringList namen{"BEDIENER", "STRANG", "DATUM", "ANZAHLDATENSAETZE", "RESTLAUFZEIT", "STATUS"};
    return namen[i];
}

Value fortschrittWert(const TAuftragskopf &h, int i)
{
    switch (i) {
    case 0:
        return Value(h.BEDIENER);
    case 1:
        return Value(h.STRANG);
    case 2:
        return Value::dateTime(h.DATUM);
    case 3:
        return Value(static_cast<int>(h.ANZAHLDATENSAETZE));
    case 4:
        return Value(h.RESTLAUFZEIT);
    default:
        return Value(AuftragsStatus_Texte[std::min<size_t>(h.STATUS, 9)]);
    }
}

void fortschrittUebernehmen(TAuftragskopf &h, int i, const Value &v)
{
    switch (i) {
    case 0:
        h.BEDIENER = v.toText();
        break;
    case 1:
        h.STRANG = v.toText();
        break;
    case 2:
        h.DATUM = v.toDateTime();
        break;
    case 3:
        h.ANZAHLDATENSAETZE = static_cast<int32_t>(v.toInt64());
        break;
    case 4:
        h.RESTLAUFZEIT = v.toDouble();
        break;
    default:
        h.STATUS = StatusIndex(v.toText());
        break;
    }
}

// The progress columns of a header as the database keeps them (a date without its time, the
// remaining time in hundredths), so that a header compares equal to the row it was read from;
// the order key last.
std::array<QString, 7> fortschrittVergleich(const TAuftragskopf &h)
{
    return {h.BEDIENER, h.STRANG, QString::number(std::floor(h.DATUM), 'f', 0), QString::number(h.ANZAHLDATENSAETZE),
            QString::number(std::llround(h.RESTLAUFZEIT * 100)), AuftragsStatus_Texte[std::min<size_t>(h.STATUS, 9)],
            QString::number(h.AUFTRAGKEY)};
}

}  // namespace

UPDAuftragTrace SetUPDAuftragTrace(UPDAuftragTrace trace)
{
    return std::exchange(g_trace, trace);
}

// ---- Data sources ----

TDataSource::TDataSource(firebird::Dataset *dataset, QObject *parent) : QObject(parent), dataset_(dataset)
{
    connect(dataset, &firebird::Dataset::fieldChanged, this, [this](firebird::Field *f) {
        if (Enabled)
            emit DataChange(f);
    });
    auto ohneFeld = [this] {
        if (Enabled)
            emit DataChange(nullptr);
    };
    connect(dataset, &firebird::Dataset::afterScroll, this, ohneFeld);
    connect(dataset, &firebird::Dataset::rowsReset, this, ohneFeld);
}

// ---- Data module ----

TDMhtrb::TDMhtrb(QObject *parent)
    : QObject(parent),
      TaAuftraege(reriDB, firebird::Isolation::ReadCommitted),
      TaMessdaten(reriDB, firebird::Isolation::ReadCommitted),
      Tahtrb(reriDB, firebird::Isolation::Snapshot),
      Auftraege(TaAuftraege),
      Messdaten(TaMessdaten),
      PrintAuftrag(TaAuftraege),
      PrintMessdaten(TaMessdaten),
      DSAuftraege(&Auftraege),
      DsAuftraganzeige(&Auftraege),
      DSMessdaten(&Messdaten),
      Ins_Messdaten(Tahtrb, QStringLiteral("EXECUTE PROCEDURE INS_MESSDATENSATZ (") +
                                parameterListe(insParameter(), QStringLiteral("?")) + QStringLiteral(")")),
      upd_Auftrag(Tahtrb, QStringLiteral("EXECUTE PROCEDURE UPD_AUFTRAG (?AUFTRAGKEY, ?BEDIENER, ?STRANG, ?DATUM, "
                                         "?ANZAHLDATENSAETZE, ?RESTLAUFZEIT, ?STATUS)")),
      delMessdaten(Tahtrb, QStringLiteral("delete from Messdaten where Auftragkey = :Auftragkey"))
{
    DMHTRB = this;
    setObjectName(QStringLiteral("DMHTRB"));
    Auftraege.setObjectName(QStringLiteral("Auftraege"));
    Messdaten.setObjectName(QStringLiteral("Messdaten"));
    PrintAuftrag.setObjectName(QStringLiteral("PrintAuftrag"));
    PrintMessdaten.setObjectName(QStringLiteral("PrintMessdaten"));
    DSAuftraege.setObjectName(QStringLiteral("DSAuftraege"));
    DsAuftraganzeige.setObjectName(QStringLiteral("DsAuftraganzeige"));
    DSMessdaten.setObjectName(QStringLiteral("DSMessdaten"));

    reriDB.setUserName(QStringLiteral("SYSDBA"));
    reriDB.setRoleName(QString());

    const QStringList spalten = auftragSpalten();
    Auftraege.setSelectSql(QStringLiteral("SELECT ") + spalten.join(QStringLiteral(", ")) + QStringLiteral(" FROM AUFTRAEGE"));
    auftragStatements(Auftraege, auftragFeldfolge(), true);
    Auftraege.setAutoCommit(true);
    Auftraege.setCommitOnPost(false);  // AuftraegeAfterPost commits a posted row
    PrintAuftrag.setSelectSql(QStringLiteral("SELECT ") + spalten.join(QStringLiteral(", ")) +
                              QStringLiteral(" FROM AUFTRAEGE where MessNR = :Auftrag"));
    auftragStatements(PrintAuftrag, printAuftragFeldfolge(), false);
    messStatements(Messdaten, true);
    Messdaten.setAutoCommit(true);
    messStatements(PrintMessdaten, false);
    PrintMessdaten.setSelectSql(QStringLiteral("SELECT ") + messSpalten().join(QStringLiteral(", ")) +
                                QStringLiteral(" FROM MESSDATEN where Auftragkey=:Auftragkey order by Satznr"));

    DSAuftraege.AutoEdit = false;
    DsAuftraganzeige.AutoEdit = false;
    DsAuftraganzeige.Enabled = false;

    connect(&Auftraege, &firebird::Dataset::afterPost, this, &TDMhtrb::AuftraegeAfterPost);
    connect(&PrintAuftrag, &firebird::Dataset::afterPost, this, &TDMhtrb::AuftraegeAfterPost);
    connect(&DSAuftraege, &TDataSource::DataChange, this, &TDMhtrb::DSAuftraegeDataChange);
    connect(&DsAuftraganzeige, &TDataSource::DataChange, this, &TDMhtrb::DSAuftraegeDataChange);
    for (firebird::Dataset *ds : {&Auftraege, &Messdaten, &PrintAuftrag, &PrintMessdaten}) {
        connect(ds, &firebird::Dataset::stateChanged, this, &TDMhtrb::transaktionenBeendenPlanen);
        connect(ds, &firebird::Dataset::rowsReset, this, &TDMhtrb::transaktionenBeendenPlanen);
        connect(ds, &firebird::Dataset::rowChanged, this, &TDMhtrb::transaktionenBeendenPlanen);
    }

    try {
        DataModuleCreate();
    } catch (const std::exception &e) {
        if (!warVerbunden_)
            letzterVersuch_ = Uhr();  // the start's attempt: the next one comes 10 s later
        // The standard error box, and the same text in the log; the program goes on with closed
        // datasets. The box waits for nobody: a program started where nobody attends it (the
        // tool bar's autostart overnight) opens its window, a controller polls its PLC, and the
        // connection is tried again meanwhile.
        const QString text = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("ErrInfo"), text);
        platform::MessageRequest box;
        box.text = text;
        box.icon = platform::MsgIcon::Critical;
        box.buttons = {platform::MsgButton::Ok};
        box.escapeAnswer = platform::MsgButton::Ok;
        // The program's one refusal box: the later attempts show none. It stands until OK or
        // until the module comes to the database.
        verweigerung_ = platform::showMessageWithoutWaiting(box);
        if (!warVerbunden_) {
            // A program that calls the database only when a person acts (the tool bar, the
            // evaluation) comes to it by itself as well: the wait between the attempts stays
            // VerbindungSicherstellen's.
            nachholen_ = new QTimer(this);
            nachholen_->setInterval(1000);
            connect(nachholen_, &QTimer::timeout, this, [this] {
                if (warVerbunden_ || VerbindungSicherstellen()) {
                    nachholen_->stop();
                    nachholen_->deleteLater();
                    nachholen_ = nullptr;
                }
            });
            nachholen_->start();
        }
    }
}

TDMhtrb::~TDMhtrb()
{
    if (DMHTRB == this)
        DMHTRB = nullptr;
    // Closing needs the connection; after a loss only the handles are forgotten.
    for (firebird::Dataset *ds : {&Auftraege, &Messdaten, &PrintAuftrag, &PrintMessdaten}) {
        try {
            ds->close();
        } catch (...) {
        }
    }
}

void TDMhtrb::DataModuleCreate()
{
    // Client library: the first fixed place that holds one, else the configured name.
    QString bibliothek;
    for (const QString &p : firebird::fixedClientPlaces()) {
        if (QFileInfo::exists(p)) {
            bibliothek = p;
            break;
        }
    }
    if (bibliothek.isEmpty())
        bibliothek = ReadIniString(QStringLiteral("RERI_DB"), QStringLiteral("Library Name"),
                                   QString::fromLatin1(firebird::kDefaultClientLibrary));

    QString name = ReadIniString(QStringLiteral("RERI_DB"), QStringLiteral("server name"), QString());
    // A file that this account may not even look at (a folder on its way is closed to it) counts
    // as existing: the connection's refusal names the folder, and the settings, which other
    // accounts of the application folder share, stay as they are.
    const bool verdeckt = !firebird::databaseFolderProblem(name).isEmpty();
    if (!verdeckt && (name.isEmpty() || !QFileInfo(name).isFile()))
        name = ReadIniString(QStringLiteral("RERI517db"), QStringLiteral("server name"), QString());

    if (!verdeckt) {
        WriteIniString(QStringLiteral("RERI_DB"), QStringLiteral("Library Name"), bibliothek);
        WriteIniString(QStringLiteral("RERI_DB"), QStringLiteral("server name"), name);
    }
    const QString passwort = passwortLesen();
    CloseIni();

    reriDB.setClientLibrary(bibliothek);
    reriDB.setDatabaseName(name);
    reriDB.setPassword(passwort);
    Auftraege.setSelectSql(AuftraegeSQL.left(80));
    auftraegeParameterSetzen();

    if (!firebird::clientLoaded())
        firebird::prepareEmbeddedEnvironment(Configpath);
    reriDB.connect();
    warVerbunden_ = true;
    Auftraege.open();
    Messdaten.open();
}

void TDMhtrb::AuftraegeAfterPost()
{
    try {
        TaAuftraege.commitRetaining();
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        udmhtrb::fehlerMelden(QStringLiteral("Satz konnte nicht eingefügt werden"));
        try {
            TaAuftraege.rollback();
        } catch (...) {
        }
        // The posted row is not stored: the list is read again and shows what is.
        try {
            if (Auftraege.isOpen())
                Auftraege.fullRefresh();
        } catch (const std::exception &f) {
            fehlerBeachten(f);
        }
    }
}

void TDMhtrb::DSAuftraegeDataChange(firebird::Field *)
{
    if (!BerechnungLaeuft)
        WerteBerechnen();
}

void TDMhtrb::WerteBerechnen()
{
    BerechnungLaeuft = true;
    struct Zurueck {
        bool &b;
        ~Zurueck() { b = false; }
    } zurueck{BerechnungLaeuft};
    if (!Auftraege.isOpen() ||
        (Auftraege.state() != firebird::DatasetState::Edit && Auftraege.state() != firebird::DatasetState::Insert))
        return;
    try {
        const double u = Auftraege.fieldByName(QStringLiteral("PROZ_AUFDRUCK")).asDouble() / 100 *
                         Auftraege.fieldByName(QStringLiteral("U_AUFDRUCK")).asDouble();
        Auftraege.fieldByName(QStringLiteral("U_S")).setValue(Value(u));
    } catch (...) {
    }
}

// ---- Connection upkeep ----

void TDMhtrb::transaktionenBeendenPlanen()
{
    if (beendenGeplant_)
        return;
    beendenGeplant_ = true;
    QTimer::singleShot(0, this, &TDMhtrb::ruhendeTransaktionenBeenden);
}

void TDMhtrb::ruhendeTransaktionenBeenden()
{
    beendenGeplant_ = false;
    auto ruhend = [](std::initializer_list<firebird::Dataset *> datasets) {
        for (firebird::Dataset *ds : datasets)
            if (ds->state() == firebird::DatasetState::Edit || ds->state() == firebird::DatasetState::Insert)
                return false;
        return true;
    };
    const struct {
        firebird::Transaction *tr;
        bool ruhend;
    } paare[] = {{&TaAuftraege, ruhend({&Auftraege, &PrintAuftrag})}, {&TaMessdaten, ruhend({&Messdaten, &PrintMessdaten})}};
    for (const auto &p : paare) {
        if (!p.ruhend || !p.tr->isActive() || !reriDB.isConnected())
            continue;
        try {
            p.tr->commit();
        } catch (const std::exception &e) {
            fehlerBeachten(e);
            try {
                p.tr->rollback();
            } catch (...) {
            }
        }
    }
}

void TDMhtrb::AnbindungErneuern()
{
    if (!warVerbunden_ || verbindungVerloren_ || !reriDB.isConnected())
        return;
    for (firebird::Dataset *ds : {&Auftraege, &Messdaten, &PrintAuftrag, &PrintMessdaten})
        if (ds->state() == firebird::DatasetState::Edit || ds->state() == firebird::DatasetState::Insert)
            return;
    const bool auftraegeOffen = Auftraege.isOpen(), messdatenOffen = Messdaten.isOpen();
    try {
        for (firebird::Dataset *ds : {&Auftraege, &Messdaten, &PrintAuftrag, &PrintMessdaten})
            ds->close();
        for (firebird::Transaction *t : {&TaAuftraege, &TaMessdaten, &Tahtrb})
            if (t->isActive())
                t->commit();
        reriDB.disconnect();
        reriDB.connect();
        auftraegeParameterSetzen();
        if (auftraegeOffen)
            Auftraege.open();
        if (messdatenOffen)
            Messdaten.open();
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        if (!reriDB.isConnected() || !Auftraege.isOpen())
            verbindungVerloren_ = true;
    }
}

void TDMhtrb::fehlerBeachten(const std::exception &e)
{
    const auto *fb = dynamic_cast<const firebird::Error *>(&e);
    if (fb && fb->connectionLost() && warVerbunden_)
        verbindungVerloren_ = true;
}

bool TDMhtrb::VerbindungSicherstellen()
{
    // A lost connection is made again, and so is one that the start could not make.
    const bool nieVerbunden = !warVerbunden_;
    if (!verbindungVerloren_ && !nieVerbunden)
        return reriDB.isConnected();
    const auto jetzt = Uhr();
    const auto abstand = nieVerbunden ? std::chrono::steady_clock::duration(kStartWiederholenNach)
                                      : std::chrono::steady_clock::duration(kWiederverbindenNach);
    if (letzterVersuch_ != std::chrono::steady_clock::time_point{} && jetzt - letzterVersuch_ < abstand)
        return false;
    letzterVersuch_ = jetzt;
    // After a failed start both datasets open, as the start would have opened them.
    const bool messdatenOffen = nieVerbunden || Messdaten.isOpen();
    for (firebird::Dataset *ds : {&Auftraege, &Messdaten, &PrintAuftrag, &PrintMessdaten}) {
        try {
            ds->close();
        } catch (...) {
        }
    }
    for (firebird::Transaction *t : {&TaAuftraege, &TaMessdaten, &Tahtrb})
        t->drop();
    reriDB.dropConnection();
    try {
        reriDB.connect();
        verbindungVerloren_ = false;
        warVerbunden_ = true;
        if (nieVerbunden) {
            // The refusal of the start no longer holds: its box goes, the log keeps both.
            WriteLog(QStringLiteral("Info"), QStringLiteral("Verbindung zur Datenbank %1 hergestellt")
                                                 .arg(reriDB.databaseName()));
            if (verweigerung_)
                verweigerung_->close();
        }
        auftraegeParameterSetzen();
        Auftraege.open();
        if (messdatenOffen)
            Messdaten.open();
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        return reriDB.isConnected();
    }
    return true;
}

static firebird::Error keineVerbindung()
{
    return firebird::Error(QStringLiteral("Keine Verbindung zur Datenbank"), 0, isc_network_error);
}

void TDMhtrb::auftraegeParameterSetzen()
{
    for (auto it = AuftraegeSQLParams.cbegin(); it != AuftraegeSQLParams.cend(); ++it)
        Auftraege.setParam(it.key(), it.value());
}

void TDMhtrb::AuftraegeNeuOeffnen()
{
    try {
        if (!VerbindungSicherstellen() && warVerbunden_)
            throw keineVerbindung();
        Auftraege.setFiltered(false);
        Auftraege.close();
        auftraegeParameterSetzen();
        Auftraege.open();
        Auftraege.fullRefresh();
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        throw;
    }
}

// ---- Order header ----

bool TDMhtrb::auftragSuchen(const std::function<bool(int)> &gefunden, TAuftragskopf &kopf)
{
    // The order dataset is read again and searched without a filter, so that no value ever
    // becomes part of a filter text and the found order stays the current row.
    try {
        Auftraege.setFiltered(false);
        if (!VerbindungSicherstellen() && warVerbunden_)
            throw keineVerbindung();
        if (!Auftraege.isOpen())
            throw firebird::Error(QStringLiteral("Auftraege: Datenmenge ist nicht geöffnet"));
        Auftraege.fullRefresh();
        // Rows are compared in place; only the found one becomes the current row.
        for (int row = 0; row < Auftraege.recordCount(); ++row) {
            if (gefunden(row)) {
                Auftraege.moveTo(row);
                kopfKopieren(kopf);
                return true;
            }
        }
        Auftraege.first();
        return false;
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        throw;
    }
}

bool TDMhtrb::AuftragLaden(const QString &messnr, TAuftragskopf &kopf)
{
    return auftragSuchen(
        [&](int row) {
            const Value v = Auftraege.valueAt(row, Auftraege.fieldByName(QStringLiteral("MESSNR")).index());
            return !v.isNull() && v.toText().compare(messnr, Qt::CaseInsensitive) == 0;
        },
        kopf);
}

bool TDMhtrb::AuftragLadenKey(int32_t key, TAuftragskopf &kopf)
{
    return auftragSuchen(
        [&](int row) {
            const Value v = Auftraege.valueAt(row, Auftraege.fieldByName(QStringLiteral("AUFTRAGKEY")).index());
            return !v.isNull() && v.toInt64() == key;
        },
        kopf);
}

void TDMhtrb::kopfKopieren(TAuftragskopf &h)
{
    auto f = [this](const char *name) -> firebird::Field & { return Auftraege.fieldByName(QString::fromLatin1(name)); };
    auto ja = [&](const char *name) { return !f(name).isNull() && f(name).asInt64() == 1; };
    h.AUFTRAGKEY = static_cast<int32_t>(f("AUFTRAGKEY").asInt64());
    h.MESSNR = f("MESSNR").asText();
    h.TYP = f("TYP").asText();
    h.BAUNR = f("BAUNR").asText();
    h.BAUFORM = f("BAUFORM").asText();
    h.BEDIENER = f("BEDIENER").asText();
    h.DATUM = f("DATUM").asDateTime();
    h.STRANG = f("STRANG").asText();
    h.DATENPFAD = f("DATENPFAD").asText();
    h.KOMMENTAR = f("KOMMENTAR").asText();
    h.GENERATORKONFIG = GenKonfigIndex(f("GENERATORKONFIG").asText());
    h.WARTENBISTEMP = ja("WARTENBISTEMP");
    h.NACHLAUFTEMP = f("NACHLAUFTEMP").asDouble();
    h.VORLAUFTEMP = f("VORLAUFTEMP").asDouble();
    h.KUEHLENBEIENDE = ja("KUEHLENBEIENDE");
    h.NACHLAUFMESSEN = ja("NACHLAUFMESSEN");
    h.U_AUFDRUCK = f("U_AUFDRUCK").asDouble();
    h.PROZ_AUFDRUCK = f("PROZ_AUFDRUCK").asDouble();
    h.I_RM_MAX = f("I_RM_MAX").asDouble();
    h.I_RM_SUM_MAX = f("I_RM_SUM_MAX").asDouble();
    h.T_C = f("T_C").asDouble();
    h.U_S = f("U_S").asDouble();
    static const QStringList n = nummeriert("N"), p = nummeriert("P"), m = nummeriert("M");
    for (size_t i = 0; i < 9; ++i) {
        h.*KopfNamen[i] = Auftraege.fieldByName(n[qsizetype(i)]).asText().left(20);
        const firebird::Field &fp = Auftraege.fieldByName(p[qsizetype(i)]);
        const firebird::Field &fm = Auftraege.fieldByName(m[qsizetype(i)]);
        h.*KopfPlus[i] = !fp.isNull() && IsTrueText(QString::number(fp.asInt64()));
        h.*KopfMinus[i] = !fm.isNull() && IsTrueText(QString::number(fm.asInt64()));
    }
    h.DAUER_1_STD = static_cast<int32_t>(f("DAUER_1_STD").asInt64());
    h.SPEICHERFREQ_1_MIN = static_cast<int32_t>(f("SPEICHERFREQ_1_MIN").asInt64());
    h.SPEICHERFREQ_GESAMT_MIN = static_cast<int32_t>(f("SPEICHERFREQ_GESAMT_MIN").asInt64());
    h.DAUER_GESAMT_STD = static_cast<int32_t>(f("DAUER_GESAMT_STD").asInt64());
    h.ANZAHLDATENSAETZE = static_cast<int32_t>(f("ANZAHLDATENSAETZE").asInt64());
    h.RESTLAUFZEIT = f("RESTLAUFZEIT").asDouble();
    h.STATUS = StatusIndex(f("STATUS").asText());
    h.Geladen = fortschrittVergleich(h);
}

bool TDMhtrb::UPDAuftrag(TAuftragskopf &h)
{
    if (h.AUFTRAGKEY == 0)
        return true;
    try {
        auto parameterSetzen = [&] {
            upd_Auftrag.setParam(QStringLiteral("AUFTRAGKEY"), Value(static_cast<int>(h.AUFTRAGKEY)));
            for (int i = 0; i < kFortschrittSpalten; ++i)
                upd_Auftrag.setParam(fortschrittSpalte(i), fortschrittWert(h, i));
        };
        parameterSetzen();
        if (!VerbindungSicherstellen())
            throw keineVerbindung();
        // The progress is the controller's; the rest of these columns belongs to whoever changed
        // it last (the editor's test start or operator, a line set by hand). A column the header
        // holds as it was loaded or last written is written as it is stored now, read in the same
        // transaction as the update, and the header takes over what another program changed.
        const bool bekannt = h.Geladen && (*h.Geladen)[6] == QString::number(h.AUFTRAGKEY);
        const std::array<QString, 7> alt = h.Geladen.value_or(std::array<QString, 7>{});
        for (int versuch = 1;; ++versuch) {
            try {
                TAuftragskopf neu = h;
                if (bekannt) {
                    const std::array<QString, 7> mein = fortschrittVergleich(h);
                    Tahtrb.startIfNeeded();
                    firebird::Statement lesen(Tahtrb, QStringLiteral("SELECT BEDIENER, STRANG, DATUM, ANZAHLDATENSAETZE, "
                                                                     "RESTLAUFZEIT, STATUS FROM AUFTRAEGE WHERE AUFTRAGKEY = :K"));
                    lesen.setParam(QStringLiteral("K"), Value(static_cast<int>(h.AUFTRAGKEY)));
                    lesen.execute();
                    if (lesen.fetch()) {
                        TAuftragskopf gespeichert = h;
                        for (int i = 0; i < kFortschrittSpalten; ++i)
                            fortschrittUebernehmen(gespeichert, i, lesen.value(i));
                        const std::array<QString, 7> jetzt = fortschrittVergleich(gespeichert);
                        for (int i = 0; i < kFortschrittSpalten; ++i) {
                            const size_t k = static_cast<size_t>(i);
                            if (mein[k] != alt[k])
                                continue;
                            upd_Auftrag.setParam(fortschrittSpalte(i), lesen.value(i));
                            if (jetzt[k] != alt[k])
                                fortschrittUebernehmen(neu, i, lesen.value(i));
                        }
                    }
                    lesen.close();
                }
                upd_Auftrag.executeAndCommit();
                h = neu;
                h.Geladen = fortschrittVergleich(h);
                return true;
            } catch (const firebird::Error &e) {
                if (Tahtrb.isActive()) {
                    try {
                        Tahtrb.rollback();
                    } catch (...) {
                    }
                }
                // Another program's change committed between the reading and the update: again.
                if (versuch >= 3 || !bekannt || !(e.hasGdsCode(isc_update_conflict) || e.hasGdsCode(isc_deadlock)))
                    throw;
                parameterSetzen();
            }
        }
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        udmhtrb::fehlerMelden(QStringLiteral("Fehler in UPDAuftrag"));
        QStringList teile;
        for (const char *n : {"AUFTRAGKEY", "BEDIENER", "STRANG", "DATUM", "ANZAHLDATENSAETZE", "RESTLAUFZEIT", "STATUS"}) {
            try {
                teile << upd_Auftrag.param(QString::fromLatin1(n)).toText();
            } catch (...) {
                teile << QString();
            }
        }
        if (g_trace)
            g_trace(4, teile.join(QLatin1Char(',')));
        return false;
    }
}

// ---- Measurement records ----

TDMhtrb::InsErgebnis TDMhtrb::INSMessdaten(TMessdaten &m, TAuftragskopf &h)
{
    if (h.AUFTRAGKEY == 0 || m.SATZNR == 0 || m.SATZNR <= h.ANZAHLDATENSAETZE ||
        platform::toQDate(m.ZEITPUNKT).year() == 2099)
        return InsErgebnis::NichtVersucht;

    const InsWerte w = insWerte(rohwerte(m, h), m.STATUS, true);
    if (!w.fehler.isEmpty()) {
        // A value that does not fit its column: the record is not sent, but kept in its file.
        udmhtrb::fehlerMelden(QStringLiteral("Fehler in INSMessdaten"));
        nachtrag::Schreiben(Temppath, w.datei);
        return InsErgebnis::Inhalt;
    }
    try {
        for (const auto &[name, wert] : w.parameter)
            Ins_Messdaten.setParam(name, wert);
        if (!VerbindungSicherstellen())
            throw keineVerbindung();
        Ins_Messdaten.executeAndCommit();
    } catch (const std::exception &e) {
        if (!schonGespeichert(e, reriDB, w.datei.AUFTRAGKEY, w.datei.SATZNR)) {
            fehlerBeachten(e);
            nachtrag::Schreiben(Temppath, w.datei);
            return inhaltAbgelehnt(e) ? InsErgebnis::Inhalt : InsErgebnis::Fehlgeschlagen;
        }
    }
    if (m.SATZNR >= h.ANZAHLDATENSAETZE)
        h.ANZAHLDATENSAETZE = m.SATZNR;
    return InsErgebnis::Gespeichert;
}

bool TDMhtrb::Nachtragen(const QString &dateiname, TAuftragskopf h)
{
    const std::optional<nachtrag::Werte> gelesen = nachtrag::Lesen(dateiname);
    if (!gelesen) {
        udmhtrb::fehlerMelden(QStringLiteral("Fehler in Nachtragen"));
        return false;
    }
    nachtrag::Werte roh = *gelesen;
    roh.T_SOLL = h.T_C;
    roh.I_MAX = h.I_RM_MAX;
    roh.I_SUM_MAX = h.I_RM_SUM_MAX;
    const InsWerte w = insWerte(roh, QString(), false);
    try {
        if (!w.fehler.isEmpty())
            throw firebird::Error(QStringLiteral("%1: Wert passt nicht in die Spalte").arg(w.fehler));
        for (const auto &[name, wert] : w.parameter)
            Ins_Messdaten.setParam(name, wert);
        if (!VerbindungSicherstellen())
            throw keineVerbindung();
        Ins_Messdaten.executeAndCommit();
    } catch (const std::exception &e) {
        if (schonGespeichert(e, reriDB, w.datei.AUFTRAGKEY, w.datei.SATZNR))
            return true;
        fehlerBeachten(e);
        udmhtrb::fehlerMelden(QStringLiteral("Fehler in Nachtragen"));
        return false;
    }
    return true;
}

// ---- Administration ----

void FeldVorbelegen(firebird::Field &field, const QVariant &value)
{
    if (field.isNull())
        field.setValue(variantWert(value));
}

QStringList TDMhtrb::Messnummern() const
{
    QStringList messnrn;
    firebird::Dataset *ds = DSAuftraege.DataSet();
    if (!ds || !ds->isOpen())
        return messnrn;
    const int feld = ds->fieldByName(QStringLiteral("MESSNR")).index();
    for (int row = 0; row < ds->recordCount(); ++row)
        messnrn << ds->valueAt(row, feld).toText();
    return messnrn;
}

void TDMhtrb::AuftragVorbelegen()
{
    auto f = [this](const QString &name) -> firebird::Field & { return Auftraege.fieldByName(name); };
    FeldVorbelegen(f("MESSNR"), QStringLiteral("***"));
    FeldVorbelegen(f("BAUNR"), QStringLiteral("B00"));
    // A data folder longer than its column is not cut (a cut path names another folder): the
    // column stays empty, the user is told, and the remaining defaults are applied all the same.
    try {
        FeldVorbelegen(f("DATENPFAD"), Datapath);
    } catch (const std::exception &) {
        udmhtrb::fehlerMelden(QStringLiteral("Der Datenordner %1 passt nicht in den Datenpfad des Auftrags (höchstens "
                                             "%2 Zeichen); der Datenpfad bleibt leer.")
                                  .arg(Datapath)
                                  .arg(f("DATENPFAD").size()));
    }
    FeldVorbelegen(f("DATUM"), QDateTime::currentDateTime());
    FeldVorbelegen(f("U_AUFDRUCK"), 1000);
    FeldVorbelegen(f("WARTENBISTEMP"), 1);
    FeldVorbelegen(f("KUEHLENBEIENDE"), 1);
    FeldVorbelegen(f("NACHLAUFMESSEN"), 1);
    FeldVorbelegen(f("PROZ_AUFDRUCK"), 100);
    FeldVorbelegen(f("I_RM_MAX"), 1000.0);
    FeldVorbelegen(f("I_RM_SUM_MAX"), f("I_RM_MAX").asDouble() * 9.0);
    FeldVorbelegen(f("DAUER_1_STD"), 24);
    FeldVorbelegen(f("SPEICHERFREQ_1_MIN"), 5);
    FeldVorbelegen(f("DAUER_GESAMT_STD"), 1000);
    FeldVorbelegen(f("SPEICHERFREQ_GESAMT_MIN"), 10);
    FeldVorbelegen(f("RESTLAUFZEIT"), f("DAUER_GESAMT_STD").asInteger());
    FeldVorbelegen(f("GENERATORKONFIG"), QStringLiteral("Halbwelle 50 Hz"));
    f("STATUS").setValue(Value(AuftragsStatus_Texte[0]));
    f("ANZAHLDATENSAETZE").setValue(Value(0));
    for (const QString &n : nummeriert("N"))
        f(n).setValue(Value(QString()));
    for (int i = 1; i <= 9; ++i) {
        const QString nr = QString::number(i).rightJustified(2, QLatin1Char('0'));
        f(QStringLiteral("P") + nr).setValue(Value(1));
        f(QStringLiteral("M") + nr).setValue(Value(1));
    }
}

void TDMhtrb::MessdatenLoeschen(int32_t auftragkey)
{
    try {
        delMessdaten.setParam(QStringLiteral("Auftragkey"), Value(static_cast<int>(auftragkey)));
        if (!VerbindungSicherstellen())
            throw keineVerbindung();
        delMessdaten.executeAndCommit();
    } catch (const std::exception &e) {
        fehlerBeachten(e);
        try {
            delMessdaten.close();
        } catch (...) {
        }
    }
}

// ---- Deleting an order with its rows ----

AuftragLoeschung::AuftragLoeschung(const firebird::Database &vorlage, int32_t auftragkey) : key_(auftragkey)
{
    vorlage_.setUpLike(vorlage);
}

namespace {

// The record numbers of an order cut into parts of about AuftragLoeschung::kTeil rows each.
struct Teile {
    qint64 von = 0, bis = -1;
    int anzahl = 0;   // parts; 0 when the order has no rows
    qint64 erste(int i) const { return von + (bis - von + 1) * i / anzahl; }
    qint64 letzte(int i) const { return erste(i + 1) - 1; }
};

}  // namespace

void AuftragLoeschung::ausfuehren(const Fortschritt &fortschritt)
{
    auto melden = [&](Schritt s, int erledigt, int gesamt) {
        if (fortschritt)
            fortschritt(s, erledigt, gesamt);
    };
    const Value key(static_cast<int>(key_));
    firebird::Database db;
    db.setUpLike(vorlage_);
    db.connect();

    int gesamt = 0;
    Teile teile;
    {
        firebird::Transaction tr(db, firebird::Isolation::ReadCommitted);
        // The order row first: when another program holds it, the deletion ends at once.
        firebird::Statement auftrag(tr, QStringLiteral("DELETE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K"));
        auftrag.setParam(QStringLiteral("K"), key);
        auftrag.execute();

        firebird::Statement umfang(tr, QStringLiteral("SELECT COUNT(*), MIN(SATZNR), MAX(SATZNR) FROM MESSDATEN "
                                                      "WHERE AUFTRAGKEY = :K"));
        umfang.setParam(QStringLiteral("K"), key);
        umfang.execute();
        if (umfang.fetch() && !umfang.isNull(1)) {
            gesamt = static_cast<int>(umfang.asInt64(0));
            teile.von = umfang.asInt64(1);
            teile.bis = umfang.asInt64(2);
            teile.anzahl = std::max(1, (gesamt + kTeil - 1) / kTeil);
        }
        umfang.close();
        melden(Schritt::Loeschen, 0, gesamt);

        int erledigt = 0;
        firebird::Statement teil(tr, QStringLiteral("DELETE FROM MESSDATEN WHERE AUFTRAGKEY = :K AND SATZNR BETWEEN :A AND :B"));
        for (int i = 0; i < teile.anzahl; ++i) {
            teil.setParam(QStringLiteral("K"), key);
            teil.setParam(QStringLiteral("A"), Value(teile.erste(i)));
            teil.setParam(QStringLiteral("B"), Value(teile.letzte(i)));
            teil.execute();
            erledigt += teil.rowsAffected();
            melden(Schritt::Loeschen, std::min(erledigt, gesamt), gesamt);
        }
        // Rows another program committed meanwhile (a controller still storing into the order).
        firebird::Statement rest(tr, teile.anzahl ? QStringLiteral("DELETE FROM MESSDATEN WHERE AUFTRAGKEY = :K AND "
                                                                   "(SATZNR < :A OR SATZNR > :B)")
                                                  : QStringLiteral("DELETE FROM MESSDATEN WHERE AUFTRAGKEY = :K"));
        rest.setParam(QStringLiteral("K"), key);
        if (teile.anzahl) {
            rest.setParam(QStringLiteral("A"), Value(teile.von));
            rest.setParam(QStringLiteral("B"), Value(teile.bis));
        }
        rest.execute();
        erledigt += rest.rowsAffected();
        tr.commit();
        gesamt = std::max(gesamt, erledigt);
        melden(Schritt::Geloescht, erledigt, erledigt);
    }

    // The rows are gone for every transaction that starts from now on; a reader that meets
    // their versions removes them and their index entries, and their pages take new rows.
    try {
        firebird::Transaction tr(db, firebird::Isolation::ReadCommitted);
        firebird::Statement lesen(tr, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = :K AND SATZNR "
                                                     "BETWEEN :A AND :B"));
        melden(Schritt::Freigeben, 0, teile.anzahl);
        for (int i = 0; i < teile.anzahl; ++i) {
            lesen.setParam(QStringLiteral("K"), key);
            lesen.setParam(QStringLiteral("A"), Value(teile.erste(i)));
            lesen.setParam(QStringLiteral("B"), Value(teile.letzte(i)));
            lesen.execute();
            while (lesen.fetch()) {
            }
            melden(Schritt::Freigeben, i + 1, teile.anzahl);
        }
        firebird::Statement alle(tr, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = :K"));
        alle.setParam(QStringLiteral("K"), key);
        alle.execute();
        while (alle.fetch()) {
        }
        tr.commit();
    } catch (const std::exception &) {
        // The deletion stands; the engine frees the space at a later visit or sweep.
    }
    try {
        db.disconnect();
    } catch (...) {
    }
}

int DatenbankBeenden(std::unique_ptr<TDMhtrb> &dm, int exitCode)
{
    finishLogAtProgramEnd();
    {
        const firebird::ClientEndsWithProgram ende(exitCode);
        dm.reset();
        DMHTRB = nullptr;
        firebird::shutdownClient();
    }
    return exitCode;
}
