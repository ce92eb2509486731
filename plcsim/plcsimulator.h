#pragma once
// Stand-in for a test line's PLC: serves the PLC side of the telegram dialogue on a loopback
// port. It holds one order, runs it over simulated time (optionally faster than real time),
// stores numbered measurement records at the order's storage intervals and answers the
// controller's telegrams. Replies can be delayed, dropped, split, garbled, duplicated, and the
// connection closed at random (also in the middle of a reply), each decision drawn from a seeded generator so a run repeats.
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

class QTcpServer;
class QTcpSocket;
class QTimer;

// One order as the start telegram hands it over; temperatures in tenths of a degree, voltage in
// V, current limits in µA, durations and intervals in seconds.
struct PlcOrder {
    int key = 1;
    int preRunTemp = 0;          // voltage is applied once this temperature is reached; 0 = at once
    int testTemp = 1500;
    int afterRunTemp = 0;        // measuring goes on down to this temperature after the end; 0 = not
    int coolingTemp = 0;
    int voltage = 600;
    int currentLimit = 500;
    int sumCurrentLimit = 3000;
    int genConfig = 1;
    int durationAfterFirst = 832 * 3600;   // the first phase lasts while the remaining time is above this
    int interval1 = 600;                   // storage interval of the first phase
    int remaining = 1000 * 3600;
    int interval2 = 3600;                  // storage interval after the first phase
    int storedRecords = 0;                 // records stored in an earlier run; numbering goes on after them
    QString positions = QStringLiteral("111111111111111111");  // plus flags 1..9, then minus flags 1..9
};

// One stored measurement record, in the scaled integers of the record reply.
struct PlcRecord {
    int number = 0;
    int64_t simMs = 0;        // simulated moment of storing
    QDateTime stamp;          // the PLC's time stamp of the record
    int event = 0;
    int detail = 0;
    int remaining = 0;        // s
    std::array<int, 9> temps{};   // tenths of °C
    std::array<int, 9> idrm{};    // µA (thousandths of mA); -1 for a position without a plus contact
    std::array<int, 9> irrm{};    // µA; -1 for a position without a minus contact
    int idrmSum = 0;          // tenths of mA
    int irrmSum = 0;
    int udrm = 0;             // tenths of V
    int urrm = 0;
    QString status;
};

// Reply faults; each probability lies in 0..1.
struct PlcFaults {
    double dropP = 0;
    double delayP = 0;
    int delayMs = 0;
    double splitP = 0;
    int splitPauseMs = 50;
    double garbleP = 0;
    double dupP = 0;
    double closeP = 0;
    double cutP = 0;     // send the first part of the reply, then close the connection
};

class PlcSim : public QObject
{
    Q_OBJECT
public:
    // Order states as the PLC reports them.
    enum OrderStatus { None = 0, Released = 1, PreRun = 2, Active = 3, AfterRun = 4, StoppedByPlant = 5,
                       StoppedByUser = 6, Interrupted = 7, StoppedByFault = 8, Finished = 9 };
    // Error codes of "E" replies.
    enum ErrorCode { ErrNotReady = 4, ErrNoRecord = 5, ErrBadTelegram = 41 };
    // Event codes of records.
    enum EventCode { EvStart = 1, EvPreRunEnd = 2, EvInterruptPc = 4, EvContinuePc = 6, EvCycle = 7, EvEnd = 10 };

    explicit PlcSim(uint64_t seed = 1, QObject *parent = nullptr);
    ~PlcSim() override;

    // Listens on 127.0.0.1 only; port 0 takes any free port. False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QHostAddress serverAddress() const;

    // Simulated seconds per real second; 0 freezes the simulated time (tests move it by advance).
    void setSpeed(double factor);
    double speed() const { return m_speed; }
    // Moves the simulated time on by hand, storing the records that fall due.
    void advance(double simSeconds);
    // Takes the real time passed since the last call into the simulation.
    void sync();

    void setFaults(const PlcFaults &faults) { m_faults = faults; }
    // The next reply to a telegram with this letter is cut by a close (logged as "cut"): after
    // `fields` field separators, or at a drawn place when 0.
    void cutNextReply(char letter, int fields = 0) { m_cutNext.append({letter, fields}); }
    // The source of the PC-side wall clock (tests fix it); the PLC clock runs at an offset to it.
    void setWallClock(std::function<QDateTime()> clock);
    QDateTime plcClock() const;

    // What a PLC program may send beyond the usual: a clock field that the status reply carries
    // in place of the clock until a clock telegram sets it ("00000000000000" after a lost clock
    // battery), a free status text, and the status text of the records stored from now on; the
    // texts may hold the field separator. Empty gives back the stand-in's own.
    void setLostClock(const QByteArray &field) { m_lostClock = field; }
    void setStatusText(const QString &text) { m_ownStatusText = text; }
    void setRecordStatus(const QString &text) { m_ownRecordStatus = text; }

    // Starts holding an order that has stored `records` records, the last of them just now.
    void holdOrder(const PlcOrder &order, int records);
    // The order the fields of a start telegram (the text between "S" and ";", split at ",")
    // hand over; nothing when they are not a valid start telegram.
    static std::optional<PlcOrder> orderFromStartFields(const QList<QByteArray> &fields);
    // Stores records along the order's schedule until `n` are stored, or drops those above n.
    void setStoredRecords(int n);
    void closeClient();

    int orderKey() const { return m_held ? m_order.key : 0; }
    int orderStatus() const { return m_orderStatus; }
    int plantStatus() const { return m_plantStatus; }
    int storedRecords() const { return m_count; }
    int lastSentRecord() const { return m_lastSent; }
    int remainingSeconds() const;
    std::optional<PlcRecord> record(int n) const;
    QByteArray recordReply(int n) const;   // the reply "D" would give for record n
    const PlcOrder &order() const { return m_order; }
    int restTemp() const { return m_restTemp; }

    // One entry per telegram that got (or should have got) a reply: "ok" or the faults applied,
    // joined by "+" (e.g. "delay+garble", "delay+cut"), "drop" or "close".
    QStringList faultLog() const { return m_faultLog; }
    int pendingWrites() const { return int(m_out.size()); }
    qint64 bytesSentToClient() const { return m_bytesSent; }
    bool hasClient() const;

signals:
    void clientConnected();
    void clientDisconnected();
    void telegramReceived(const QByteArray &telegram);
    void replyQueued(const QByteArray &reply);

private:
    struct Out {
        QByteArray data;
        qint64 dueMs;
        bool closeAfter = false;
    };

    void onNewConnection();
    void onReadyRead();
    void onClientGone();
    void flushOut();
    void closeAfterWrite();
    void handleTelegram(const QByteArray &telegram);
    QByteArray answer(const QByteArray &telegram);
    void sendReply(const QByteArray &reply);
    double draw();

    // Telegram handlers, each returning the reply.
    QByteArray onStatus() const;
    QByteArray onRecord(const QList<QByteArray> &fields);
    QByteArray onStart(const QList<QByteArray> &fields);
    QByteArray onStop(const QList<QByteArray> &fields);
    QByteArray onContinue();
    QByteArray onLogOff();
    QByteArray onInit(const QList<QByteArray> &fields);
    QByteArray onSetPoints(const QList<QByteArray> &fields);
    QByteArray onClock(const QList<QByteArray> &fields);

    // Simulation.
    void advanceMs(int64_t ms);
    int64_t msToNextEvent() const;
    void integrate(int64_t ms);
    void handleDue();
    int targetTemp() const;
    int64_t currentIntervalMs() const;
    void storeRecord(int event);
    void finishOrder();
    bool reached(int temp) const;
    int positionTemp(int pos, int64_t salt) const;
    int leakage(int pos, bool forward, int64_t salt) const;
    QString statusText() const;
    QByteArray clockField() const;
    QByteArray statusTextField() const;

    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    QByteArray m_in;
    QList<Out> m_out;
    QTimer *m_flushTimer = nullptr;
    QTimer *m_syncTimer = nullptr;
    QElapsedTimer m_mono;     // real time base of the write queue and the speed factor
    qint64 m_bytesSent = 0;

    uint64_t m_seed;
    std::mt19937_64 m_faultRng;
    PlcFaults m_faults;
    QList<QPair<char, int>> m_cutNext;
    QStringList m_faultLog;

    std::function<QDateTime()> m_wallClock;
    qint64 m_clockOffsetMs = 0;
    QByteArray m_lostClock;
    QString m_ownStatusText;
    QString m_ownRecordStatus;

    double m_speed = 1.0;
    qint64 m_lastSyncNs = 0;
    double m_simCarryMs = 0;
    int64_t m_simNowMs = 0;

    // Plant and order.
    bool m_held = false;
    PlcOrder m_order;
    int m_orderStatus = None;
    int m_plantStatus = 0;
    bool m_voltageOn = false;
    double m_ovenTemp = 200;     // tenths of °C
    int m_restTemp = 200;        // from the init telegram
    int m_manualTemp = 0;        // set points of the manual telegram, while no order is held
    int m_manualVoltage = 0;
    int m_genConfig = 0;
    int64_t m_remainingMs = 0;
    int64_t m_msToNextRecord = 0;
    int m_afterRunTarget = 0;
    QDateTime m_stampAnchor;     // PLC time of simulated moment 0
    QVector<PlcRecord> m_records; // records m_firstHeld .. m_count
    int m_firstHeld = 1;
    int m_count = 0;
    int m_lastSent = 0;
};
