/*
 * Simulates a PLC serving one TCP client: telegrams ending in ";" are answered by letter with
 * replies ending in "#", while a simulated clock drives an oven temperature and an order's state
 * machine that stores numbered records. Real time becomes simulated milliseconds in sync(), run
 * every 200 ms and before each read, scaled by the speed factor. advanceMs steps from event to
 * event through msToNextEvent, integrate and handleDue, so record times and state changes fall on
 * exact milliseconds. Replies pass seeded fault injection in handleTelegram and leave through a
 * queue of timed parts sent by flushOut; measured values are hashes of the seed, position and a
 * salt, so a seed reproduces a run.
 */
#include "plcsimulator.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The oven follows its target at one tenth of a degree per simulated second.
constexpr double kRateTenthsPerMs = 0.001;
// Sent as a field of every status reply.
const char *const kVersion = "PLCSIM 1.0";
constexpr int kMaxTelegram = 4096;   // text without ";" beyond this is dropped

// A fixed chain of additions, xor-shifts and multiplications that spreads every input bit over the
// whole 64-bit result; it holds no state.
uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Nested so that each of a, b and c changes the result; equal inputs always give equal values,
// which makes measured values depend only on the seed and their place.
uint64_t hashOf(uint64_t seed, int64_t a, int64_t b, int64_t c)
{
    return mix(seed ^ mix(uint64_t(a) ^ mix(uint64_t(b) ^ mix(uint64_t(c)))));
}

// A decimal integer with an optional minus sign, nothing else.
bool parseInt(const QByteArray &text, int *value)
{
    // Ten characters at most, so "-2147483648" (11 characters) is refused; a leading "+" or spaces
    // are refused too.
    if (text.isEmpty() || text.size() > 10)
        return false;
    int i = text.startsWith('-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (int k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // Still needed after the length check: ten digits reach 9999999999, beyond the int range.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = int(v);
    return true;
}

// out must hold count values; on a failure the fields before the bad one are already written.
bool parseInts(const QList<QByteArray> &fields, int count, int *out)
{
    if (fields.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!parseInt(fields[i], &out[i]))
            return false;
    return true;
}

// ack('S') gives "S0#", error('D', 3) gives "DE3#".
QByteArray ack(char letter) { return QByteArray(1, letter) + "0#"; }
QByteArray error(char letter, int code) { return QByteArray(1, letter) + 'E' + QByteArray::number(code) + '#'; }

// Indexed by the order status; statusText clamps the index to 0..9.
const char *const kOrderTexts[] = {
    "Angelegt", "Freigegeben", "Vorlauf aktiv", "Versuch aktiv", "Nachlauf (Abschalkriterien)",
    "Versuch gestoppt Anlage", "Versuch gestoppt PC-User", "Versuch unterbrochen", "Versuch gestoppt Fehler",
    "Versuch beendet"};

}  // namespace

// The same seed feeds the fault generator and the value hashes, so one number fixes both the
// faults and the measured values.
PlcSim::PlcSim(uint64_t seed, QObject *parent)
    : QObject(parent), m_seed(seed), m_faultRng(seed)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &PlcSim::onNewConnection);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    // Single-shot; flushOut restarts it for the next part that is not due yet.
    m_flushTimer->setTimerType(Qt::PreciseTimer);
    connect(m_flushTimer, &QTimer::timeout, this, &PlcSim::flushOut);
    m_syncTimer = new QTimer(this);
    m_syncTimer->setInterval(200);
    connect(m_syncTimer, &QTimer::timeout, this, &PlcSim::sync);
    m_syncTimer->start();
    m_wallClock = [] { return QDateTime::currentDateTime(); };
    // The monotonic clock measures real time for sync() and the due times of reply parts; the wall
    // clock only for the PLC clock fields.
    m_mono.start();
    m_lastSyncNs = m_mono.nsecsElapsed();
    m_stampAnchor = plcClock();
}

PlcSim::~PlcSim()
{
    closeClient();
}

bool PlcSim::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 PlcSim::port() const { return m_server->serverPort(); }
QHostAddress PlcSim::serverAddress() const { return m_server->serverAddress(); }
bool PlcSim::hasClient() const { return !m_client.isNull(); }

void PlcSim::setSpeed(double factor)
{
    // Counts the real time up to now at the old speed before the new one applies.
    sync();
    m_speed = std::max(0.0, factor);
}

void PlcSim::setWallClock(std::function<QDateTime()> clock)
{
    // A null function restores the system clock rather than being stored.
    m_wallClock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

QDateTime PlcSim::plcClock() const
{
    return m_wallClock().addMSecs(m_clockOffsetMs);
}

// The real time since the last call is always consumed, also at speed 0, so raising the speed
// later does not replay the paused time.
void PlcSim::sync()
{
    const qint64 ns = m_mono.nsecsElapsed();
    const qint64 delta = ns - m_lastSyncNs;
    m_lastSyncNs = ns;
    if (m_speed <= 0)
        return;
    // The fraction carries over: at speed 1, 200.4 ms advance 200 ms and keep 0.4 ms for the next
    // call.
    m_simCarryMs += double(delta) / 1e6 * m_speed;
    const double whole = std::floor(m_simCarryMs);
    m_simCarryMs -= whole;
    advanceMs(int64_t(whole));
}

void PlcSim::advance(double simSeconds)
{
    // Rounded to whole milliseconds: 1.2345 s advances 1235 ms; zero or negative does nothing.
    if (simSeconds > 0)
        advanceMs(int64_t(std::llround(simSeconds * 1000.0)));
}

// ---------------------------------------------------------------------------------------------
// Connection

void PlcSim::onNewConnection()
{
    // Every pending connection is taken, and each one replaces the one before it.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A new connection replaces the old one, as on the PLC.
        if (m_client)
            closeClient();
        m_client = socket;
        // Input, queued reply parts and the sent-byte counter belong to the connection, so each
        // starts empty.
        m_in.clear();
        m_out.clear();
        m_bytesSent = 0;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &PlcSim::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &PlcSim::onClientGone);
        emit clientConnected();
    }
}

void PlcSim::onClientGone()
{
    // Signals from replaced sockets are ignored; those sockets were already disconnected from this
    // object.
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_client)
        return;
    socket->disconnect(this);
    socket->deleteLater();
    m_client = nullptr;
    m_in.clear();
    m_out.clear();
    emit clientDisconnected();
}

void PlcSim::closeClient()
{
    if (!m_client)
        return;
    QTcpSocket *socket = m_client;
    m_client = nullptr;
    socket->disconnect(this);
    // abort() drops unsent data and closes at once, unlike closeAfterWrite.
    socket->abort();
    socket->deleteLater();
    m_in.clear();
    m_out.clear();
    emit clientDisconnected();
}

// Ends the connection once what was written has gone out (closeClient() drops it), so that the
// controller receives the part of a reply that was sent before the close.
void PlcSim::closeAfterWrite()
{
    if (!m_client)
        return;
    QTcpSocket *socket = m_client;
    m_client = nullptr;
    socket->disconnect(this);
    // The socket deletes itself once the close is done; if the close already completed, it is
    // deleted here instead.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    m_in.clear();
    m_out.clear();
    emit clientDisconnected();
}

void PlcSim::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_client)
        return;
    m_in += socket->readAll();
    // Synced before the telegrams, so replies show the simulated state at arrival.
    sync();
    int end;
    // The client is checked on each pass, because a close fault inside handleTelegram ends the
    // connection and clears m_in.
    while (m_client == socket && (end = m_in.indexOf(';')) >= 0) {
        // Whitespace such as line breaks between telegrams is trimmed away.
        const QByteArray telegram = m_in.left(end).trimmed();
        m_in.remove(0, end + 1);
        handleTelegram(telegram);
    }
    // Only text still lacking ";" after the loop stays here; beyond 4096 bytes it is thrown away.
    if (m_in.size() > kMaxTelegram)
        m_in.clear();
}

double PlcSim::draw()
{
    // The top 53 bits times 2^-53 give a value in [0, 1): a probability of 0 never fires, one of 1
    // always does.
    return double(m_faultRng() >> 11) * 0x1.0p-53;
}

void PlcSim::handleTelegram(const QByteArray &telegram)
{
    emit telegramReceived(telegram);
    QByteArray reply = answer(telegram);
    // An empty telegram gets no reply and draws no numbers.
    if (reply.isEmpty())
        return;
    // Every reply draws the same numbers in the same order, whatever faults are switched on,
    // so that a seed gives the same run.
    const double pClose = draw(), pDrop = draw(), pDelay = draw(), pSplit = draw(), pGarble = draw(),
                 pDup = draw(), pCut = draw();
    // Close is tested before drop, so with both set a close wins and the drop is not logged.
    if (pClose < m_faults.closeP) {
        m_faultLog << QStringLiteral("close");
        closeClient();
        return;
    }
    if (pDrop < m_faults.dropP) {
        m_faultLog << QStringLiteral("drop");
        return;
    }
    QStringList applied;
    qint64 due = m_mono.elapsed();
    if (pDelay < m_faults.delayP) {
        due += m_faults.delayMs;
        applied << QStringLiteral("delay");
    }
    if (pGarble < m_faults.garbleP) {
        // One or two changes. An insert adds a printable character from "!" to "~" (94 of them). A
        // replacement adds 1 to 93 steps modulo 94, so it never yields the old character: "!"
        // (index 0) with r % 93 = 92 becomes index 93, "~". The 94 * 4 keeps the index
        // non-negative for bytes below "!".
        const int changes = 1 + int(m_faultRng() % 2);
        for (int i = 0; i < changes; ++i) {
            const bool insert = (m_faultRng() % 2) == 0 || reply.isEmpty();
            const uint64_t r = m_faultRng();
            if (insert) {
                const int pos = int(m_faultRng() % uint64_t(reply.size() + 1));
                reply.insert(pos, char(0x21 + int(r % 94)));
            } else {
                const int pos = int(m_faultRng() % uint64_t(reply.size()));
                const int old = (uchar(reply[pos]) - 0x21 + 94 * 4) % 94;
                reply[pos] = char(0x21 + (old + 1 + int(r % 93)) % 94);
            }
        }
        applied << QStringLiteral("garble");
    }
    QList<Out> parts;
    // m_cutNext holds pairs of telegram letter and field count; the first pair with this
    // telegram's letter is used up here and forces a cut.
    int askedFields = -1;
    for (qsizetype i = 0; i < m_cutNext.size(); ++i)
        if (m_cutNext[i].first == telegram.at(0)) {
            askedFields = m_cutNext.takeAt(i).second;
            break;
        }
    // At least two bytes, so the cut position 1..size-1 sends at least one byte and withholds at
    // least one.
    if ((pCut < m_faults.cutP || askedFields >= 0) && reply.size() >= 2) {
        // The connection ends in the middle of the reply: no split or repeat of it.
        int cut = 1 + int(m_faultRng() % uint64_t(reply.size() - 1));
        // A positive count cuts just after that many commas: "Z1,2,3#" with 2 sends "Z1,2,". With
        // fewer commas than asked, the random cut stays.
        if (askedFields > 0) {
            qsizetype at = -1;
            for (int n = 0; n < askedFields && (at = reply.indexOf(',', at + 1)) >= 0; ++n) {
            }
            if (at > 0 && at + 1 < reply.size())
                cut = int(at + 1);
        }
        // The part closes the connection once written, so the rest of the reply never goes out.
        parts << Out{reply.left(cut), due, true};
        applied << QStringLiteral("cut");
    } else if (pSplit < m_faults.splitP && reply.size() >= 2) {
        // The second part waits splitPauseMs longer than the first.
        const int cut = 1 + int(m_faultRng() % uint64_t(reply.size() - 1));
        parts << Out{reply.left(cut), due} << Out{reply.mid(cut), due + m_faults.splitPauseMs};
        applied << QStringLiteral("split");
    } else {
        parts << Out{reply, due};
    }
    // The repeat is the whole reply, due with the last part; a cut reply is never repeated.
    if (pDup < m_faults.dupP && !applied.contains(QStringLiteral("cut"))) {
        parts << Out{reply, parts.last().dueMs};
        applied << QStringLiteral("dup");
    }
    // One entry per reply: "ok" or the faults joined, such as "delay+split+dup".
    m_faultLog << (applied.isEmpty() ? QStringLiteral("ok") : applied.join(QLatin1Char('+')));
    // The emitted reply is the garbled text when garbling applied.
    emit replyQueued(reply);
    m_out += parts;
    // Parts already due go out at once; later ones wait for the timer.
    flushOut();
}

void PlcSim::flushOut()
{
    // Parts for a client that is gone are still taken from the queue, so they do not reach a later
    // client.
    const qint64 now = m_mono.elapsed();
    // Parts go out strictly in order: a part that is not due yet holds back those behind it.
    while (!m_out.isEmpty() && m_out.first().dueMs <= now) {
        const Out out = m_out.takeFirst();
        if (m_client && m_client->state() == QAbstractSocket::ConnectedState) {
            m_client->write(out.data);
            m_client->flush();
            m_bytesSent += out.data.size();
        }
        // closeAfterWrite also empties the queue, so nothing queued after the cut is sent.
        if (out.closeAfter) {
            closeAfterWrite();
            return;
        }
    }
    if (!m_out.isEmpty())
        m_flushTimer->start(int(std::max<qint64>(0, m_out.first().dueMs - now)));
}

// ---------------------------------------------------------------------------------------------
// Telegrams

QByteArray PlcSim::answer(const QByteArray &telegram)
{
    if (telegram.isEmpty())
        return {};
    const char letter = telegram[0];
    const QByteArray rest = telegram.mid(1);
    // A telegram of just a letter has no fields, so "F" and "M" pass and "F," (one empty field) is
    // refused.
    const QList<QByteArray> fields = rest.isEmpty() ? QList<QByteArray>{} : rest.split(',');
    switch (letter) {
    case 'Z': return onStatus();
    case 'D': return onRecord(fields);
    case 'S': return onStart(fields);
    case 'A': return onStop(fields);
    case 'F': return fields.isEmpty() ? onContinue() : error('F', ErrBadTelegram);
    case 'M': return fields.isEmpty() ? onLogOff() : error('M', ErrBadTelegram);
    case 'I': return onInit(fields);
    case 'C': return onSetPoints(fields);
    case 'T': return onClock(fields);
    // Unknown letters get the letter followed by "?#".
    default: return QByteArray(1, letter) + "?#";
    }
}

QByteArray PlcSim::onStatus() const
{
    // The salt changes once per simulated second, so status values hold steady within a second; it
    // differs from the record numbers storeRecord uses as salt while those stay below 1000000.
    const int64_t salt = 1000000 + m_simNowMs / 1000;
    // A held order uses its position flags; without one, a manual voltage switches all 18
    // positions on, otherwise all read -1.
    const QString flags = m_held ? m_order.positions
                                 : (m_voltageOn ? QStringLiteral("111111111111111111") : QString());
    QList<QByteArray> f;
    // 44 fields in this order: clock, plant status, two zeros, generator, order status, key,
    // record count, remaining seconds, target and rest temperature, 9 temperatures, 9 forward and
    // 9 reverse leakage values, both sums, voltage twice, version and status text.
    f << clockField();
    f << QByteArray::number(m_plantStatus) << "0" << "0" << QByteArray::number(m_genConfig)
      << QByteArray::number(m_orderStatus) << QByteArray::number(orderKey()) << QByteArray::number(m_count)
      << QByteArray::number(remainingSeconds())
      << QByteArray::number(m_held ? m_order.testTemp : m_manualTemp) << QByteArray::number(m_restTemp);
    for (int k = 0; k < 9; ++k)
        f << QByteArray::number(positionTemp(k, salt));
    int sums[2] = {0, 0};
    for (int dir = 0; dir < 2; ++dir) {
        for (int k = 0; k < 9; ++k) {
            const int idx = dir * 9 + k;
            // -1 marks a position switched off, 0 an enabled position without voltage.
            int v = -1;
            if (idx < flags.size() && flags[idx] == QLatin1Char('1'))
                v = m_voltageOn ? leakage(k, dir == 0, salt) : 0;
            if (v > 0)
                sums[dir] += v;
            f << QByteArray::number(v);
        }
    }
    // Voltage is sent times ten, and 0 while it is off.
    const int u = m_voltageOn ? (m_held ? m_order.voltage : m_manualVoltage) * 10 : 0;
    // Only positive values are summed, then divided by 100 and rounded half away from zero: nine
    // positions at 150 give 1350 and a sum field of 14.
    f << QByteArray::number(std::lround(sums[0] / 100.0)) << QByteArray::number(std::lround(sums[1] / 100.0))
      << QByteArray::number(u) << QByteArray::number(u) << kVersion << statusTextField();
    return "Z" + f.join(',') + "#";
}

QByteArray PlcSim::onRecord(const QList<QByteArray> &fields)
{
    // "D" alone asks for the record after the last one sent, "D5" for record 5.
    int n = m_lastSent + 1;
    if (fields.size() > 1 || (fields.size() == 1 && !parseInt(fields[0], &n)))
        return error('D', ErrBadTelegram);
    // Records before m_firstHeld were never stored here and count as missing.
    if (!m_held || n < m_firstHeld || n > m_count)
        return error('D', ErrNoRecord);
    // Advanced only when the record exists, so a refused request leaves the next "D" unchanged.
    m_lastSent = n;
    return recordReply(n);
}

QByteArray PlcSim::recordReply(int n) const
{
    const std::optional<PlcRecord> r = record(n);
    if (!r)
        return error('D', ErrNoRecord);
    QList<QByteArray> f;
    // 36 fields: number, stamp, event, detail, remaining seconds, 9 temperatures, 9 forward and 9
    // reverse values, both sums, both voltages and the status characters.
    f << QByteArray::number(r->number) << r->stamp.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
      << QByteArray::number(r->event) << QByteArray::number(r->detail) << QByteArray::number(r->remaining);
    for (int v : r->temps)
        f << QByteArray::number(v);
    for (int v : r->idrm)
        f << QByteArray::number(v);
    for (int v : r->irrm)
        f << QByteArray::number(v);
    f << QByteArray::number(r->idrmSum) << QByteArray::number(r->irrmSum) << QByteArray::number(r->udrm)
      << QByteArray::number(r->urrm) << r->status.toLatin1();
    return "D" + f.join(',') + "#";
}

QByteArray PlcSim::onStart(const QList<QByteArray> &fields)
{
    const std::optional<PlcOrder> o = orderFromStartFields(fields);
    if (!o)
        return error('S', ErrBadTelegram);
    // A running order cannot be replaced; a stopped or finished one can.
    if (m_held && (m_orderStatus == PreRun || m_orderStatus == Active || m_orderStatus == AfterRun))
        return error('S', ErrNotReady);
    holdOrder(*o, 0);
    return ack('S');
}

std::optional<PlcOrder> PlcSim::orderFromStartFields(const QList<QByteArray> &fields)
{
    int v[14];
    // Exactly 15 fields: 14 integers and the 18 position flags, the first 9 forward and the last 9
    // reverse.
    if (fields.size() != 15 || !parseInts(fields.mid(0, 14), 14, v))
        return std::nullopt;
    const QByteArray &flags = fields[14];
    // Each flag must be "0" or "1"; the key must be positive and the stored-record count not
    // negative.
    if (flags.size() != 18 || flags.count('0') + flags.count('1') != 18 || v[0] <= 0 || v[13] < 0)
        return std::nullopt;
    PlcOrder o;
    o.key = v[0];
    o.preRunTemp = v[1];
    o.testTemp = v[2];
    o.afterRunTemp = v[3];
    o.coolingTemp = v[4];
    o.voltage = v[5];
    o.currentLimit = v[6];
    o.sumCurrentLimit = v[7];
    o.genConfig = v[8];
    o.durationAfterFirst = v[9];
    o.interval1 = v[10];
    o.remaining = v[11];
    o.interval2 = v[12];
    o.storedRecords = v[13];
    o.positions = QString::fromLatin1(flags);
    return o;
}

// Numbering goes on after the stored records: with 40 stored the first record here is 41, and
// records 1..40 are never answered.
void PlcSim::holdOrder(const PlcOrder &order, int records)
{
    m_order = order;
    m_held = true;
    m_records.clear();
    m_count = std::max(0, order.storedRecords);
    m_firstHeld = m_count + 1;
    m_lastSent = m_count;
    m_remainingMs = int64_t(std::max(0, order.remaining)) * 1000;
    m_genConfig = order.genConfig;
    m_plantStatus = 1;
    m_manualTemp = 0;
    m_manualVoltage = 0;
    // Anchored so that anchor plus a record's simulated time is the PLC clock at its storage.
    m_stampAnchor = plcClock().addMSecs(-m_simNowMs);
    // With a pre-run temperature the order waits, voltage off, until the oven passes it; without
    // one it is active at once and stores its first record.
    if (order.preRunTemp > 0) {
        m_orderStatus = PreRun;
        m_voltageOn = false;
    } else {
        m_orderStatus = Active;
        m_voltageOn = true;
        storeRecord(m_count == 0 ? EvStart : EvContinuePc);
        m_msToNextRecord = currentIntervalMs();
    }
    // An oven already at temperature turns PreRun into Active at once.
    handleDue();
    if (records > 0) {
        // Fast-forwards simulated time until the records exist, then shifts the anchor back by
        // that span, so the last record's stamp is now.
        const int64_t before = m_simNowMs;
        setStoredRecords(records);
        // The records lie in the past: the last one was stored just now.
        m_stampAnchor = m_stampAnchor.addMSecs(-(m_simNowMs - before));
    }
}

void PlcSim::setStoredRecords(int n)
{
    // Without an order, a default one is held and run forward to n records.
    if (!m_held) {
        PlcOrder o;
        holdOrder(o, n);
        return;
    }
    if (n < m_count) {
        // Keeps records up to n, but never removes the numbers before m_firstHeld: with first 41,
        // count 50 and n 45 five remain and the count becomes 45; n 30 empties the list and leaves
        // 40.
        const int keep = std::max(0, n - m_firstHeld + 1);
        m_records.resize(keep);
        m_count = std::max(n, m_firstHeld - 1);
        m_lastSent = std::min(m_lastSent, m_count);
        return;
    }
    // Runs the order along its schedule; stops early when the order ends first.
    while (m_count < n && (m_orderStatus == PreRun || m_orderStatus == Active || m_orderStatus == AfterRun))
        advanceMs(msToNextEvent());
}

QByteArray PlcSim::onStop(const QList<QByteArray> &fields)
{
    int mode = -1;
    if (fields.size() != 1 || !parseInt(fields[0], &mode) || (mode != 0 && mode != 1))
        return error('A', ErrBadTelegram);
    const int s = m_held ? m_orderStatus : None;
    // Mode 1 stops only an active order gently: it stays in AfterRun, measuring and cooling, with
    // plant status 2.
    if (mode == 1 && s == Active) {
        // Stop after the switch-off criteria: measuring goes on while the oven cools down.
        m_orderStatus = AfterRun;
        m_plantStatus = 2;
        m_afterRunTarget = m_order.afterRunTemp > 0 ? m_order.afterRunTemp : m_restTemp;
        // A pending record interval is kept; only an overdue one is reset to interval2 (at least
        // one second).
        if (m_msToNextRecord <= 0)
            m_msToNextRecord = std::max(1, m_order.interval2) * int64_t(1000);
    } else if (s == PreRun || s == Active || s == AfterRun) {
        // Stop now (and a stop of either kind before anything was measured).
        m_orderStatus = StoppedByUser;
        // A stop in PreRun stores no record, as none was measured yet.
        if (s != PreRun)
            storeRecord(EvInterruptPc);
        m_voltageOn = false;
        m_plantStatus = 0;
    }
    // Answers an acknowledgement also when nothing was running; the state is then unchanged.
    handleDue();
    return ack('A');
}

QByteArray PlcSim::onContinue()
{
    const int s = m_held ? m_orderStatus : None;
    if (!m_held || s == None || s == Active || s == AfterRun || s == Finished)
        return error('F', ErrNotReady);
    // Only the stopped states resume, storing a continue record; in PreRun the telegram is
    // acknowledged without a change.
    if (s >= StoppedByPlant && s <= StoppedByFault) {
        m_orderStatus = Active;
        m_plantStatus = 1;
        m_voltageOn = true;
        storeRecord(EvContinuePc);
        m_msToNextRecord = currentIntervalMs();
        handleDue();
    }
    return ack('F');
}

QByteArray PlcSim::onLogOff()
{
    // The clock offset, rest temperature, generator and manual temperature survive the log-off.
    m_held = false;
    m_order = PlcOrder();
    m_records.clear();
    m_count = 0;
    m_firstHeld = 1;
    m_lastSent = 0;
    m_remainingMs = 0;
    m_orderStatus = None;
    m_plantStatus = 0;
    m_voltageOn = false;
    return ack('M');
}

QByteArray PlcSim::onInit(const QList<QByteArray> &fields)
{
    int v[5];
    if (!parseInts(fields, 5, v))
        return error('I', ErrBadTelegram);
    // Only the first of the five integers is used, and only when positive; the others are just
    // checked.
    if (v[0] > 0)
        m_restTemp = v[0];
    return ack('I');
}

QByteArray PlcSim::onSetPoints(const QList<QByteArray> &fields)
{
    int v[5];
    // Field 4, the generator configuration, must lie in 0..3.
    if (!parseInts(fields, 5, v) || v[4] < 0 || v[4] > 3)
        return error('C', ErrBadTelegram);
    // Manual set points are refused while an order is held.
    if (m_held)
        return error('C', ErrNotReady);
    m_manualTemp = v[0];
    m_manualVoltage = v[1];
    m_genConfig = v[4];
    m_voltageOn = v[1] > 0;
    m_plantStatus = (v[0] > 0 || v[1] > 0) ? 1 : 0;
    return ack('C');
}

QByteArray PlcSim::onClock(const QList<QByteArray> &fields)
{
    if (fields.size() != 1 || fields[0].size() != 12)
        return error('T', ErrBadTelegram);
    const QByteArray &s = fields[0];
    for (char c : s)
        if (c < '0' || c > '9')
            return error('T', ErrBadTelegram);
    // The 12 digits are six two-digit pairs: year after 2000, month, day, hour, minute, second.
    const auto two = [&](int i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); };
    const QDate date(2000 + two(0), two(2), two(4));
    const QTime time(two(6), two(8), two(10));
    if (!date.isValid() || !time.isValid())
        return error('T', ErrBadTelegram);
    // Stored as an offset from the wall clock, so the PLC clock keeps running from the set time.
    m_clockOffsetMs = m_wallClock().msecsTo(QDateTime(date, time));
    // A lost-clock text in status replies ends once the clock has been set.
    m_lostClock.clear();
    return ack('T');
}

// ---------------------------------------------------------------------------------------------
// Simulation

int PlcSim::remainingSeconds() const
{
    // Whole seconds, truncated.
    return m_held ? int(m_remainingMs / 1000) : 0;
}

int PlcSim::targetTemp() const
{
    if (!m_held)
        return m_manualTemp > 0 ? m_manualTemp : m_restTemp;
    switch (m_orderStatus) {
    case PreRun:
    case Active: return m_order.testTemp;
    case AfterRun: return m_afterRunTarget;
    default: return m_order.coolingTemp > 0 ? m_order.coolingTemp : m_restTemp;
    }
}

int64_t PlcSim::currentIntervalMs() const
{
    // interval1 applies while more than durationAfterFirst seconds remain, then interval2: with
    // 3600 s left and 600 s after first, interval1 holds until 600 s remain. Outside Active,
    // interval2 always applies.
    const int s = (m_orderStatus == Active && m_remainingMs > int64_t(m_order.durationAfterFirst) * 1000)
                      ? m_order.interval1
                      : m_order.interval2;
    // At least one second, so a zero interval cannot store records in every step.
    return int64_t(std::max(1, s)) * 1000;
}

bool PlcSim::reached(int temp) const
{
    return std::fabs(m_ovenTemp - temp) < 0.5;
}

int64_t PlcSim::msToNextEvent() const
{
    const auto timeTo = [this](int temp) {
        // At 0.001 units per ms, a gap of 20 units takes 20000 ms; never less than 1 ms.
        return std::max<int64_t>(1, int64_t(std::ceil(std::fabs(temp - m_ovenTemp) / kRateTenthsPerMs)));
    };
    switch (m_held ? m_orderStatus : None) {
    case PreRun: return timeTo(m_order.preRunTemp);
    case Active: return std::max<int64_t>(1, std::min(m_msToNextRecord, m_remainingMs));
    case AfterRun: return std::max<int64_t>(1, std::min(m_msToNextRecord, timeTo(m_afterRunTarget)));
    default:
        // An oven already at target with no order running has no next event, so advanceMs does the
        // whole span in one step.
        return m_ovenTemp == double(targetTemp()) ? std::numeric_limits<int64_t>::max() : timeTo(targetTemp());
    }
}

void PlcSim::integrate(int64_t ms)
{
    const double target = targetTemp();
    const double delta = kRateTenthsPerMs * double(ms);
    // The oven moves linearly and stops exactly on the target instead of overshooting it.
    if (std::fabs(target - m_ovenTemp) <= delta)
        m_ovenTemp = target;
    else
        m_ovenTemp += target > m_ovenTemp ? delta : -delta;
    if (!m_held)
        return;
    // Remaining time runs down only while Active; the record timer runs in Active and AfterRun.
    if (m_orderStatus == Active) {
        m_remainingMs = std::max<int64_t>(0, m_remainingMs - ms);
        m_msToNextRecord -= ms;
    } else if (m_orderStatus == AfterRun) {
        m_msToNextRecord -= ms;
    }
}

void PlcSim::advanceMs(int64_t ms)
{
    // Due events are handled before the first step, so a change made by a telegram takes effect at
    // once.
    handleDue();
    while (ms > 0) {
        // Each step ends at the next event: advancing 5000 ms with a record due in 2000 ms steps
        // 2000, stores the record, then goes on.
        const int64_t step = std::min(ms, msToNextEvent());
        integrate(step);
        m_simNowMs += step;
        ms -= step;
        handleDue();
    }
}

void PlcSim::handleDue()
{
    if (!m_held)
        return;
    // At most four transitions per call; each continue re-checks the new state, so PreRun can turn
    // Active and Active AfterRun in one call.
    for (int guard = 0; guard < 4; ++guard) {
        switch (m_orderStatus) {
        case PreRun: {
            const int pre = m_order.preRunTemp;
            // Pre-run ends when the oven passes the pre-run temperature in the direction of the
            // test temperature, within 0.5, or has already reached the test temperature.
            const bool passed = m_order.testTemp >= pre ? m_ovenTemp >= pre - 0.5 : m_ovenTemp <= pre + 0.5;
            if (!passed && !reached(m_order.testTemp))
                return;
            m_orderStatus = Active;
            m_voltageOn = true;
            storeRecord(m_count == 0 ? EvStart : EvContinuePc);
            m_msToNextRecord = currentIntervalMs();
            continue;
        }
        case Active:
            if (m_remainingMs <= 0) {
                // With an after-run temperature the order cools while measuring; without one it
                // ends at once.
                if (m_order.afterRunTemp > 0) {
                    m_orderStatus = AfterRun;
                    m_afterRunTarget = m_order.afterRunTemp;
                    if (m_msToNextRecord <= 0)
                        m_msToNextRecord = currentIntervalMs();
                    continue;
                }
                finishOrder();
                return;
            }
            if (m_msToNextRecord <= 0) {
                storeRecord(EvCycle);
                m_msToNextRecord = currentIntervalMs();
            }
            return;
        case AfterRun:
            if (reached(m_afterRunTarget)) {
                finishOrder();
                return;
            }
            if (m_msToNextRecord <= 0) {
                storeRecord(EvCycle);
                m_msToNextRecord = currentIntervalMs();
            }
            return;
        default:
            return;
        }
    }
}

void PlcSim::finishOrder()
{
    m_orderStatus = Finished;
    // The end record is stored before the voltage goes off, so it still shows voltage on.
    storeRecord(EvEnd);
    m_voltageOn = false;
    m_plantStatus = 0;
}

int PlcSim::positionTemp(int pos, int64_t salt) const
{
    // A fixed offset of -10..10 per seed and position, plus jitter of -2..2 that changes with the
    // salt.
    const int offset = int(hashOf(m_seed, 1, pos, 0) % 21) - 10;
    const int jitter = int(hashOf(m_seed, 2, pos, salt) % 5) - 2;
    return int(std::lround(m_ovenTemp)) + offset + jitter;
}

int PlcSim::leakage(int pos, bool forward, int64_t salt) const
{
    // A base of 20..199 per seed, position and direction, with jitter of -5..5 per salt.
    const int base = 20 + int(hashOf(m_seed, forward ? 3 : 4, pos, 0) % 180);
    const int jitter = int(hashOf(m_seed, forward ? 5 : 6, pos, salt) % 11) - 5;
    return std::max(0, base + jitter);
}

QString PlcSim::statusText() const
{
    if (m_held)
        return QString::fromLatin1(kOrderTexts[std::clamp(m_orderStatus, 0, 9)]);
    return m_plantStatus == 1 ? QStringLiteral("in Betrieb") : QStringLiteral("Standby");
}

QByteArray PlcSim::clockField() const
{
    // A lost-clock text, when set, replaces the running clock.
    return m_lostClock.isEmpty() ? plcClock().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() : m_lostClock;
}

QByteArray PlcSim::statusTextField() const
{
    // An own status text, when set, replaces the one from the order state.
    return (m_ownStatusText.isEmpty() ? statusText() : m_ownStatusText).toLatin1();
}

void PlcSim::storeRecord(int event)
{
    PlcRecord r;
    r.number = m_count + 1;
    r.simMs = m_simNowMs;
    r.event = event;
    r.remaining = int(m_remainingMs / 1000);
    const QString &flags = m_order.positions;
    for (int k = 0; k < 9; ++k) {
        // The record number is the salt, so a record's values stay fixed however often it is read.
        r.temps[size_t(k)] = positionTemp(k, r.number);
        for (int dir = 0; dir < 2; ++dir) {
            const int idx = dir * 9 + k;
            int v = -1;
            if (idx < flags.size() && flags[idx] == QLatin1Char('1'))
                v = m_voltageOn ? leakage(k, dir == 0, r.number) : 0;
            (dir == 0 ? r.idrm : r.irrm)[size_t(k)] = v;
        }
    }
    int sumD = 0, sumR = 0;
    for (int k = 0; k < 9; ++k) {
        sumD += std::max(0, r.idrm[size_t(k)]);
        sumR += std::max(0, r.irrm[size_t(k)]);
    }
    r.idrmSum = int(std::lround(sumD / 100.0));
    r.irrmSum = int(std::lround(sumR / 100.0));
    // Voltage stored times ten, like the status reply.
    r.udrm = r.urrm = m_voltageOn ? m_order.voltage * 10 : 0;
    // A record carries four status characters (each "0" or "1"): measuring, voltage on,
    // generator on, order running.
    r.status = QString(QLatin1Char(m_held ? '1' : '0')) + QLatin1Char(m_voltageOn ? '1' : '0') +
               QLatin1Char(m_genConfig > 0 ? '1' : '0') + QLatin1Char(m_orderStatus == Active ? '1' : '0');
    // An own record status, when set, replaces the four characters for every later record.
    if (!m_ownRecordStatus.isEmpty())
        r.status = m_ownRecordStatus;
    m_records.append(r);
    m_count = r.number;
}

std::optional<PlcRecord> PlcSim::record(int n) const
{
    if (!m_held || n < m_firstHeld || n > m_count)
        return std::nullopt;
    // The list holds only records from m_firstHeld on, hence the offset.
    PlcRecord r = m_records[n - m_firstHeld];
    // The stamp is made at read time from the anchor, so moving the anchor moves every record's
    // stamp.
    r.stamp = m_stampAnchor.addMSecs(r.simMs);
    return r;
}
