// A second process on the same embedded database, for the tests of shared access:
//   reridb_peer <database> insert <messnr>   inserts an order, prints its key
//   reridb_peer <database> count             prints the number of orders
// These two inherit FIREBIRD and FIREBIRD_LOCK from the test.
//   reridb_peer <database> records <config folder> <order key> <first> <last>
//     sets up the embedded engine in <config folder> as a program of that application folder
//     does, then stores records <first> to <last> of the order, one transaction each; prints
//     "stored N failed M" (exit 0), or the error of the connection (exit 3; a refusal of the
//     engine's lock folder only when it still stands after 5 s)
//   reridb_peer <database> signalled-detach
//     connects, prints "verbunden" and waits for a line on its input as an event loop waits: a
//     SIGTERM (its handler only notes it, "Signal") interrupts the wait, which is repeated; then
//     it disconnects and prints "getrennt"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "firebird/client.h"
#include "firebird/connection.h"
#include "firebird/error.h"
#include "firebird/statement.h"

namespace {

int records(char **argv)
{
    firebird::prepareEmbeddedEnvironment(QString::fromLocal8Bit(argv[3]));
    const int key = std::atoi(argv[4]), first = std::atoi(argv[5]), last = std::atoi(argv[6]);
    firebird::Database db;
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    db.setClientLibrary(firebird::chooseClientLibrary(QString::fromLatin1(firebird::kDefaultClientLibrary)));
    // A refusal of the lock folder or a lock file is tried again for a few seconds, as the
    // programs do: another account's engine creates each lock file for itself first and gives
    // it to the group a moment later.
    const auto given = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        try {
            db.connect();
            break;
        } catch (const firebird::Error &e) {
            if (!e.message().contains(firebird::lockFolder()) || std::chrono::steady_clock::now() > given) {
                std::fprintf(stderr, "%s\n", e.what());
                return 3;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int stored = 0, failed = 0;
    for (int nr = first; nr <= last; ++nr) {
        try {
            firebird::Transaction tr(db, firebird::Isolation::Snapshot);
            firebird::Statement ins(tr, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT, ZEIT_STD, EREIGNIS, T_01) "
                                        "VALUES (:K, :N, CURRENT_TIMESTAMP, :Z, 'Lauf', :T)");
            ins.setParam("K", firebird::Value(key));
            ins.setParam("N", firebird::Value(nr));
            ins.setParam("Z", firebird::Value(nr));
            ins.setParam("T", firebird::Value(nr));
            ins.executeAndCommit();
            ++stored;
        } catch (const firebird::Error &e) {
            std::fprintf(stderr, "%d: %s\n", nr, e.what());
            ++failed;
        }
    }
    std::printf("stored %d failed %d\n", stored, failed);
    return 0;
}

extern "C" void noteSignal(int)
{
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "Signal\n", 7);
    errno = saved;
}

int signalledDetach(const char *name)
{
    firebird::Database db;
    db.setDatabaseName(QString::fromLocal8Bit(name));
    db.setClientLibrary(firebird::chooseClientLibrary(QString::fromLatin1(firebird::kDefaultClientLibrary)));
    try {
        db.connect();
        struct sigaction sa = {};
        sa.sa_handler = noteSignal;
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        std::printf("verbunden\n");
        std::fflush(stdout);
        // A poll is never restarted by the system: the wait repeats it, as Qt's does, and the
        // errno of the interrupted call stays behind.
        pollfd in{STDIN_FILENO, POLLIN, 0};
        while (::poll(&in, 1, -1) < 0 && errno == EINTR) {
        }
        db.disconnect();
    } catch (const firebird::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("getrennt\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[2], "records") == 0) {
        if (argc < 7)
            return 2;
        const int result = records(argv);
        firebird::shutdownClient();
        return result;
    }
    if (std::strcmp(argv[2], "signalled-detach") == 0) {
        const int result = signalledDetach(argv[1]);
        firebird::shutdownClient();
        return result;
    }
    int result = 0;
    try {
        firebird::Database db;
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        db.setClientLibrary(firebird::chooseClientLibrary(QString::fromLatin1(firebird::kDefaultClientLibrary)));
        db.connect();
        {
            firebird::Transaction tr(db);
            if (std::strcmp(argv[2], "insert") == 0 && argc > 3) {
                firebird::Statement ins(tr, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES (:M, 'B00', 'S1')");
                ins.setParam("M", QString::fromLocal8Bit(argv[3]));
                ins.execute();
                firebird::Statement sel(tr, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M");
                sel.setParam("M", QString::fromLocal8Bit(argv[3]));
                sel.execute();
                if (sel.fetch())
                    std::printf("%lld\n", static_cast<long long>(sel.asInt64(0)));
                sel.close();
            } else {
                firebird::Statement sel(tr, "SELECT COUNT(*) FROM AUFTRAEGE");
                sel.execute();
                sel.fetch();
                std::printf("%lld\n", static_cast<long long>(sel.asInt64(0)));
                sel.close();
            }
            tr.commit();
        }
        db.disconnect();
    } catch (const firebird::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
    }
    firebird::shutdownClient();
    return result;
}
