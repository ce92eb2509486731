#include "zklib_logging.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <stdexcept>

#include "platform/filelock.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "platform/threadedtimer.h"
#include "zklib_ini.h"
#include "zklib_str.h"

TZKLogFile *LogFile = nullptr;
bool LogOpened = false;

namespace {

constexpr int kFlushIntervalMs = 60000;
// The longest file name built from the log name is the settings copy:
// <log name> + "_Kelbrand_" + yymmdd + ".ini"; file names hold at most 255 bytes.
constexpr int kMaxPrefixBytes = 255 - 10 - 6 - 4;

QStringList g_logArguments;
bool g_logArgumentsSet = false;
bool g_creating = false;
bool g_endRegistered = false;

QString dayText(TDateTime time)
{
    return platform::toQDate(time).toString(QStringLiteral("yyMMdd"));
}

QByteArray ownLine(const char *what, const QString &fileName)
{
    // The log's own lines do not go through the control-character filter.
    return platform::toCp1252(FormatTimeMs(platform::now()) + QStringLiteral(";LOG       ;") +
                              QLatin1String(what) + fileName + QStringLiteral(";\r\n"));
}

// The database password never appears in the settings copy.
void maskPassword(QStringList &lines)
{
    QString section;
    for (QString &line : lines) {
        const QString t = TrimText(line);
        if (t.startsWith(u'[')) {
            const qsizetype end = t.indexOf(u']');
            section = TrimText(end < 0 ? t.mid(1) : t.mid(1, end - 1));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 1)
            continue;
        if (SameText(section, QStringLiteral("RERI_DB")) &&
            SameText(TrimText(line.left(eq)), QStringLiteral("password")) && !line.mid(eq + 1).isEmpty())
            line = line.left(eq + 1) + QStringLiteral("*****");
    }
}

class WaitCursor {
public:
    explicit WaitCursor(bool show)
        : shown_(show && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool shown_;
};

// The current local time as a day number, without the time-zone lookup of every call (the C
// library looks at the zone file each time): the offset from UTC is taken again whenever a new
// quarter hour begins, and every change of a zone's offset falls on a quarter hour.
TDateTime logNow()
{
    thread_local qint64 quarter = -1;
    thread_local qint64 offsetMs = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 q = ms >= 0 ? ms / 900000 : -1;
    if (q != quarter) {
        quarter = q;
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc()) * 1000;
    }
    constexpr double kUnixEpochDay = 25569.0;  // 01.01.1970 as a day number
    return kUnixEpochDay + double(ms + offsetMs) / 86400000.0;
}

QStringList logArguments()
{
    if (g_logArgumentsSet)
        return g_logArguments;
    return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

}  // namespace

// The program end writes what is still queued: the programs after their windows are gone, and
// the application object's destruction for whatever remains. No cursor, no event processing.
void finishLogAtProgramEnd()
{
    ProgramEnding = true;
    if (LogFile) {
        LogFile->appEnding_ = true;
        CloseLogFile();
    }
}

QString LogPrefix(const QString &programName, const QStringList &arguments)
{
    QString prefix = programName;
    if (!arguments.isEmpty()) {
        QString arg = TrimText(arguments.first());
        // The name must stay inside the log folder.
        arg.replace(u'/', u'_');
        arg.replace(u'\\', u'_');
        prefix += u'_' + arg;
    }
    while (!prefix.isEmpty() && QFile::encodeName(prefix).size() > kMaxPrefixBytes) {
        prefix.chop(1);
        if (!prefix.isEmpty() && prefix.back().isHighSurrogate())
            prefix.chop(1);
    }
    return prefix;
}

void SetLogArguments(const QStringList &arguments)
{
    g_logArguments = arguments;
    g_logArgumentsSet = true;
}

std::optional<QStringList> LogArgumentsSet()
{
    return g_logArgumentsSet ? std::optional<QStringList>(g_logArguments) : std::nullopt;
}

void RestoreLogArguments(const std::optional<QStringList> &arguments)
{
    g_logArgumentsSet = arguments.has_value();
    g_logArguments = arguments.value_or(QStringList());
}

TZKLogFile::TZKLogFile()
{
    Active = false;
    Prefix = LogPrefix(Programmname, logArguments());
    Day = dayText(platform::now());
    FlushTimer = new platform::ThreadedTimer(QCoreApplication::instance());
    FlushTimer->setInterval(kFlushIntervalMs);
    FlushTimer->setHandler([this] { TimerFlush(); });
    try {
        Open();
    } catch (...) {
        delete FlushTimer;
        FlushTimer = nullptr;
        throw;
    }
    FlushTimer->setEnabled(true);
}

TZKLogFile::~TZKLogFile()
{
    Active = false;
    LogOpened = true;
    try {
        flushQueue(!appEnding_);
        if (Stream.isOpen())
            writeBytes(ownLine("Closed Logfile ", FileName));
    } catch (...) {
        // Failures at the end are ignored.
    }
    Stream.close();
    {
        QMutexLocker lock(&QueueLock);
        Queue.clear();
    }
    if (FlushTimer) {
        if (appEnding_)
            FlushTimer->setHandler({});  // the application takes it with it
        else
            delete FlushTimer;
    }
}

void TZKLogFile::Open()
{
    // Also while the program closes: a log first opened after the end request still takes the
    // lines written before it and the program's end.
    if (CommonAppPath.isEmpty())
        throw std::runtime_error("no log folder");
    FileName = CommonAppPath + u'/' + Prefix + u'_' + Day + QStringLiteral(".Log");

    if (!QFileInfo::exists(FileName)) {
        QFile f(FileName);
        // Unbuffered, so that a short write (a full disk) is seen here and not lost in close().
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            const QByteArray line = ownLine("Create Logfile ", FileName);
            const bool ok = f.write(line) == line.size();
            f.close();
            if (!ok) {
                QFile::remove(FileName);  // no file with half a first line
                throw std::runtime_error("cannot write log file");
            }
        } else if (!QFileInfo::exists(FileName)) {
            throw std::runtime_error("cannot create log file");
        }
        // else another process created it in between
    }

    const QString copyName = CommonAppPath + u'/' + Prefix + QStringLiteral("_Kelbrand_") + Day + QStringLiteral(".ini");
    if (!QFileInfo::exists(copyName))
        writeSettingsCopy(copyName);

    Stream.setFileName(FileName);
    if (!Stream.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        throw std::runtime_error("cannot open log file");
    // Another process with the same log name may not write this file while we hold it.
    if (!platform::tryLockFileExclusive(Stream.handle())) {
        Stream.close();
        throw std::runtime_error("log file is in use by another process");
    }
    try {
        writeBytes(ownLine("Open Logfile ", FileName));
    } catch (...) {
        Stream.close();
        throw;
    }
    Active = true;
    LogOpened = true;
}

void TZKLogFile::writeSettingsCopy(const QString &copyName)
{
    OpenIni();
    platform::MemIniFile *ini = SettingsObject();
    if (!ini)
        throw std::runtime_error("no settings");
    QStringList lines = platform::splitLines(ini->text());
    maskPassword(lines);
    if (!platform::writeCp1252File(copyName, platform::joinLinesCrLf(lines)))
        throw std::runtime_error("cannot write settings copy");
    CloseIni();
}

void TZKLogFile::log(const QString &category, const QString &text, TDateTime time)
{
    if (!Active)
        return;
    QString t = TrimText(text);
    QMutexLocker lock(&QueueLock);
    if (!Queue.empty() && Queue.back().Text == t)
        return;
    Queue.push_back(TLogItem{time, PadRight(category, 10), std::move(t)});
}

int TZKLogFile::queuedCount()
{
    QMutexLocker lock(&QueueLock);
    return int(Queue.size());
}

void TZKLogFile::writeBytes(const QByteArray &bytes)
{
    if (!Stream.isOpen())
        throw std::runtime_error("cannot write log file");
    const qint64 end = Stream.size();
    if (Stream.write(bytes) != bytes.size()) {
        // A line cut off (a full disk) is taken out again: each line in the file is whole or
        // absent, and the line, still queued, is written whole by a later flush.
        Stream.resize(end);
        Stream.unsetError();
        throw std::runtime_error("cannot write log file");
    }
}

void TZKLogFile::Flush()
{
    flushQueue(true);
}

void TZKLogFile::flushQueue(bool withGui)
{
    if (!LogOpened)
        return;
    WaitCursor cursor(withGui);
    // The lock is re-entrant: a handler that logs while events are processed below adds its
    // line to this queue, and it is written in this same flush.
    QMutexLocker lock(&QueueLock);
    while (!Queue.empty()) {
        const TLogItem &item = Queue.front();
        CheckDayChange(item.Time);
        if (!Stream.isOpen())
            Open();  // the day's file could not be opened before: try again (throws when it fails)
        if (!Stream.isOpen()) {
            // The program is closing and no file of this day is open: the line is dropped.
            Queue.pop_front();
            continue;
        }
        const QString line =
            FilterControlChars(FormatTimeMs(item.Time) + u';' + item.Category + u';' + item.Text) +
            QStringLiteral("\r\n");
        writeBytes(platform::toCp1252(line));
        Queue.pop_front();
        if (withGui)
            QCoreApplication::processEvents();
    }
}

void TZKLogFile::CheckDayChange(TDateTime time)
{
    const QString d = dayText(time);
    if (d == Day)
        return;
    if (Stream.isOpen()) {
        try {
            writeBytes(ownLine("Closed Logfile ", FileName));
        } catch (...) {
            // the old file is closed all the same
        }
        Stream.close();
    }
    Day = d;
    Open();
}

void TZKLogFile::TimerFlush()
{
    FlushTimer->setEnabled(false);
    try {
        Flush();
    } catch (...) {
        // A failed write leaves the lines not yet written in the queue; the timer is enabled
        // again below, so they are tried again at the next interval.
    }
    if (!AppClosing)
        FlushTimer->setEnabled(true);
}

void WriteLog(const QString &category, const QString &text)
{
    if (!COM_Logging)
        return;
    try {
        if (!LogFile) {
            if (g_creating)
                return;  // a line logged while the log itself is being set up
            g_creating = true;
            struct Reset {
                ~Reset() { g_creating = false; }
            } reset;
            LogFile = new TZKLogFile();
            if (!g_endRegistered) {
                g_endRegistered = true;
                qAddPostRoutine(finishLogAtProgramEnd);
            }
        }
        LogFile->log(category, text, logNow());
    } catch (...) {
        // No log could be created (missing folder, file held by another process, settings
        // copy not written): the program goes on and the next WriteLog tries again.
    }
}

void CloseLogFile()
{
    if (!LogFile)
        return;
    TZKLogFile *log = LogFile;
    delete log;  // LogFile still names it meanwhile, so lines logged during the end are dropped
    LogFile = nullptr;
}
