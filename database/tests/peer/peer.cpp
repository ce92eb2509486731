// A second process on the same embedded database, for the tests of shared access:
//   reridb_peer <database> insert <messnr>   inserts an order, prints its key
//   reridb_peer <database> count             prints the number of orders
// It inherits FIREBIRD and FIREBIRD_LOCK from the test.
#include <cstdio>
#include <cstring>

#include "firebird/client.h"
#include "firebird/connection.h"
#include "firebird/error.h"
#include "firebird/statement.h"

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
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
