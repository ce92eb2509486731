// The controller's record road, timed at its read handler: from a record reply's arrival at the
// window's receive event (PlcLink::MpSocketRead, with the trace line, the reply cutting and the
// reply handler) until the handler returned with the row committed in MESSDATEN and the order's
// progress written to AUFTRAEGE and shown. 1000 records of the PLC stand-in, one after the
// other, into an embedded database file created from the schema.
//
//   BM_RecordReply   counters median_ms, p95_ms and max_ms over the 1000 records
//
// The replies come from a transport that hands out the stand-in's prepared record replies, so
// the figure holds no network time. The window's socket still points at the stand-in on
// 127.0.0.1, but no telegram is sent.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appfolder.h"
#include "bench_lauf.h"
#include "embeddeddb.h"
#include "firebird/client.h"
#include "firebird/statement.h"
#include "messagerecorder.h"
#include "plclink.h"
#include "plcsimulator.h"
#include "udmhtrb.h"
#include "ufoanlagenstatus.h"
#include "zkinit.h"
#include "zklib_ini.h"

namespace {

using testing_support::EmbeddedDb;
using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

constexpr int kRecords = 1000;
const QString kLine = QStringLiteral("RERI21");

// Hands out one prepared reply per receive event; sends nowhere.
class PreparedReplies : public PlcTransport {
public:
    void sendText(const QString &) override {}
    QString receiveAll() override { return std::exchange(next, QString()); }
    bool hasPendingInput() const override { return !next.isEmpty(); }
    QString next;
};

struct Stand {
    TempAppFolder folder;
    MessageRecorder messages;
    PlcSim sim{21};
    std::unique_ptr<EmbeddedDb> db;
    std::unique_ptr<TFoAnlagenstatus> window;
    std::unique_ptr<TDMhtrb> dm;
    PreparedReplies replies;
    int32_t key = 0;
};

Stand *g = nullptr;

int32_t insertOrder(firebird::Database &conn)
{
    firebird::Transaction tr(conn);
    firebird::Statement st(tr, QStringLiteral(
        "insert into AUFTRAEGE (MESSNR, STRANG, TYP, DAUER_GESAMT_STD, ANZAHLDATENSAETZE, RESTLAUFZEIT, STATUS, "
        "T_C, I_RM_MAX, I_RM_SUM_MAX) values ('LATENZ', :STRANG, 'Diode', 1000, 0, 1000, 'Versuch aktiv', 150, "
        "0.5, 3)"));
    st.setParam(QStringLiteral("STRANG"), kLine);
    st.execute();
    firebird::Statement q(tr, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where MESSNR = 'LATENZ'"));
    q.execute();
    const int32_t key = q.fetch() ? int32_t(q.asInt64(0)) : 0;
    q.close();
    tr.commit();
    return key;
}

QString scalar(const QString &sql)
{
    firebird::Transaction tr(g->db->database());
    firebird::Statement q(tr, sql);
    q.setParam(QStringLiteral("K"), g->key);
    q.execute();
    const QString v = q.fetch() ? q.asText(0) : QString();
    q.close();
    tr.commit();
    return v;
}

bool setUp()
{
    g = new Stand;
    if (!g->sim.listen())
        return false;
    g->db = std::make_unique<EmbeddedDb>(g->folder);
    g->folder.writeIni(QStringLiteral("[%1]\r\nIPAdresse=127.0.0.1\r\nPort=%2\r\n[RERI_DB]\r\nserver name=%3\r\n")
                           .arg(kLine)
                           .arg(g->sim.port())
                           .arg(g->db->path()));
    g->folder.enter();
    ZKInitOptions o;
    o.programFile = g->folder.appPath() + QStringLiteral("/morvik");
    o.arguments = QStringList{kLine};
    if (!ZKInit(o))
        return false;
    IniLesen();
    g->window = std::make_unique<TFoAnlagenstatus>(QStringList{kLine});
    if (g->window->startRefused())
        return false;
    g->key = insertOrder(g->db->database());
    g->dm = std::make_unique<TDMhtrb>();
    DMHTRB = g->dm.get();
    if (!g->key || !DMHTRB->AuftragLadenKey(g->key, Auftragskopf))
        return false;

    PlcOrder order;
    order.key = g->key;
    g->sim.setSpeed(0);
    g->sim.holdOrder(order, kRecords);
    g->window->SpsAuftragKey = g->key;
    g->window->Link.setTransport(&g->replies);
    return g->sim.storedRecords() == kRecords;
}

void tearDown()
{
    g->window->Link.setTransport(g->window->MpSocket);
    g->window->close();
    g->window.reset();
    g->dm.reset();
    DMHTRB = nullptr;
    ZKFinalize();
    g->db.reset();
    firebird::shutdownClient();
    delete g;
    g = nullptr;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void BM_RecordReply(benchmark::State &state)
{
    std::vector<double> ms;
    ms.reserve(kRecords);
    PlcLink &link = g->window->Link;
    int n = Auftragskopf.ANZAHLDATENSAETZE;
    for (auto _ : state) {
        ++n;
        g->replies.next = QString::fromLatin1(g->sim.recordReply(n));
        // As after "D;" went out: the link waits for a "D" reply.
        link.ErwarteteAntwort = u'D';
        link.WarteAufAntwort = true;
        const auto t0 = std::chrono::steady_clock::now();
        link.MpSocketRead();
        const auto t1 = std::chrono::steady_clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(d);
        ms.push_back(d * 1000);
        if (Auftragskopf.ANZAHLDATENSAETZE != n || !g->window->LetzterAbrufGespeichert) {
            bench_lauf::fehler(state, "record " + std::to_string(n) + " not stored");
            break;
        }
    }
    if (ms.size() != size_t(kRecords))
        return;
    const QString rows = scalar(QStringLiteral(
        "select count(*) || '/' || min(SATZNR) || '/' || max(SATZNR) from MESSDATEN where AUFTRAGKEY = :K"));
    const QString fortschritt = scalar(QStringLiteral("select ANZAHLDATENSAETZE from AUFTRAEGE where AUFTRAGKEY = :K"));
    if (rows != QStringLiteral("%1/1/%1").arg(kRecords) || fortschritt != QString::number(kRecords)) {
        bench_lauf::fehler(state, QStringLiteral("database holds %1 (rows/min/max), progress %2").arg(rows, fortschritt).toStdString());
        return;
    }
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p95_ms"] = quantile(ms, 0.95);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_RecordReply)->Iterations(kRecords)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_lauf::anfangen(argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "record_latency: the controller and its database could not be set up\n");
        return 1;
    }
    const int rc = bench_lauf::alleLaufen();
    tearDown();
    return rc;
}
