#pragma once
// The program log: one file per log name and day in CommonAppPath, written in batches.
// WriteLog only queues the line in memory; a timer writes the queue every 60 s (counted from
// the end of the previous write) and the program end writes the rest. Besides the log, the
// day's first opening keeps a copy of the settings file ("<log name>_Kelbrand_yymmdd.ini").
#include <QFile>
#include <QRecursiveMutex>
#include <QString>
#include <optional>
#include <QStringList>
#include <deque>

#include "platform/datetime.h"

namespace platform {
class ThreadedTimer;
}

// One queued line.
struct TLogItem {
    TDateTime Time = 0;   // time of the WriteLog call
    QString Category;     // padded or cut to 10 characters
    QString Text;         // trimmed
};

class TZKLogFile {
public:
    // Creates the log and opens the day's file; throws std::runtime_error when the log file or
    // the settings copy cannot be created or opened (WriteLog then tries again next time).
    TZKLogFile();
    // Final write of the queue and the "Closed Logfile" line; failures are ignored.
    virtual ~TZKLogFile();
    TZKLogFile(const TZKLogFile &) = delete;
    TZKLogFile &operator=(const TZKLogFile &) = delete;

    // Creates (when missing) and opens the day's log file, also while the program closes.
    void Open();
    // Queues one line unless its text repeats the last queued one.
    void log(const QString &category, const QString &text, TDateTime time);
    // Writes and removes all queued lines; throws when a line cannot be written (the lines not
    // yet written stay queued).
    void Flush();
    // Switches to the file of the day of `time` when it differs from Day.
    void CheckDayChange(TDateTime time);
    // Handler of FlushTimer.
    void TimerFlush();

    int queuedCount();
    platform::ThreadedTimer *flushTimer() const { return FlushTimer; }

    bool Active = false;
    QString FileName;
    QString Prefix;
    QString Day;

private:
    void writeOwnLine(const char *what);
    void writeBytes(const QByteArray &bytes);
    void writeSettingsCopy(const QString &copyName);
    void flushQueue(bool withGui);

    QFile Stream;
    QRecursiveMutex QueueLock;
    std::deque<TLogItem> Queue;
    platform::ThreadedTimer *FlushTimer = nullptr;
    bool appEnding_ = false;

    friend void CloseLogFile();
    friend void finishLogAtProgramEnd();
};

// The one log of the program; absent until the first WriteLog while logging is on.
extern TZKLogFile *LogFile;
// Set when a log file was opened for the first time (and by the log's destructor).
extern bool LogOpened;

// Queues a line for the program log; nothing while COM_Logging is false. Never throws.
void WriteLog(const QString &category, const QString &text);

// Ends the log now: last write, "Closed Logfile", file closed, LogFile absent. The program
// end does this by itself; a later WriteLog starts a new log.
void CloseLogFile();

// The log's part of the program end: like CloseLogFile, without cursor and event processing.
// The programs run it once their windows are gone, before the database client is shut down;
// it runs again (and finds nothing left) when the application object goes.
void finishLogAtProgramEnd();

// The log name: the program name, plus "_" and the trimmed first argument when there is one.
// Path separators in the argument become "_" and the name is cut so that the longest file
// name built from it (the settings copy) still fits 255 bytes.
QString LogPrefix(const QString &programName, const QStringList &arguments);

// The command-line arguments the log name is built from (without the program itself); by
// default the running program's. Tests set their own.
void SetLogArguments(const QStringList &arguments);
// The arguments set, none while the program's own are used; and putting that state back.
std::optional<QStringList> LogArgumentsSet();
void RestoreLogArguments(const std::optional<QStringList> &arguments);
