#pragma once
// The frame every benchmark program shares:
//   bench_lauf::anfangen(argc, argv)   at the start of main: Google Benchmark's arguments, and
//                                      RERI_SOURCE_DIR (scripts, schema) as the build names it
//                                      when the environment does not
//   bench_lauf::fehler(state, text)    a benchmark that did not do its work (rows not read,
//                                      file not written, records not stored) or that lacks
//                                      what it measures says so; the run shows as
//                                      "ERROR OCCURRED" and the program fails
//   bench_lauf::prozessCpuMs()         CPU time of the whole program in ms (all its threads, the
//                                      embedded database engine's included): ratios of two
//                                      readings hold on a busy machine, where wall times do not
//   bench_lauf::threadCpuMs()          CPU time of the calling thread in ms
//   bench_lauf::msSeit(t0)             wall time in ms since t0 (steady clock)
//   bench_lauf::median(readings)       the median of single readings (0 for none)
//   bench_lauf::exec(db, sql)          a statement in a transaction of its own, committed
//   bench_lauf::zahl(db, sql[, name, wert])  the first column of a select's first row as a
//                                      number; the text `wert` bound to the parameter `name`
//                                      (-1 when it gives no row)
//   return bench_lauf::alleLaufen();   runs the benchmarks the command line picks; exit code 1
//                                      when a benchmark reported an error or the filter picked
//                                      none (Google Benchmark itself ends with 0 after an error)
// The counters (rows read, sizes, latencies) show on each run and on the mean and the median of
// repetitions; the standard deviation and the coefficient of variation show the times only (a
// count that is the same in every repetition would show as 0 there, read as nothing done).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "firebird/connection.h"
#include "firebird/statement.h"

namespace bench_lauf {

inline int &fehlerzahl()
{
    static int n = 0;
    return n;
}

inline void anfangen(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("RERI_SOURCE_DIR"))
        qputenv("RERI_SOURCE_DIR", QByteArray(RERI_SOURCE_DIR));
    benchmark::Initialize(&argc, argv);
}

inline double prozessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double msSeit(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline void exec(firebird::Database &db, const QString &sql)
{
    firebird::Transaction tr(db);
    firebird::Statement st(tr, sql);
    st.executeAndCommit();
}

inline qint64 zahl(firebird::Database &db, const QString &sql, const QString &name = {}, const QString &wert = {})
{
    firebird::Transaction tr(db);
    firebird::Statement st(tr, sql);
    if (!name.isEmpty())
        st.setParam(name, wert);
    st.execute();
    const qint64 v = st.fetch() ? st.asInt64(0) : -1;
    st.close();
    tr.commit();
    return v;
}

inline void fehler(benchmark::State &state, const std::string &text)
{
    ++fehlerzahl();
    state.SkipWithError(text.c_str());
}

// The display that --benchmark_format asks for, without the counters on the spread of repetitions.
class Anzeige : public benchmark::BenchmarkReporter {
public:
    Anzeige() : innen_(benchmark::CreateDefaultDisplayReporter()) {}
    bool ReportContext(const Context &context) override { return innen_->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> gezeigt = runs;
        for (Run &r : gezeigt)
            if (r.run_type == Run::RT_Aggregate && (r.aggregate_name == "stddev" || r.aggregate_name == "cv"))
                r.counters.clear();
        innen_->ReportRuns(gezeigt);
    }
    void Finalize() override { innen_->Finalize(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> innen_;
};

inline int alleLaufen()
{
    Anzeige anzeige;
    const size_t n = benchmark::RunSpecifiedBenchmarks(&anzeige);
    const std::string filter = benchmark::GetBenchmarkFilter();
    benchmark::Shutdown();
    if (n == 0) {
        std::fprintf(stderr, "no benchmark matches the filter \"%s\"\n", filter.c_str());
        return 1;
    }
    if (fehlerzahl() > 0) {
        std::fprintf(stderr, "%d benchmark run(s) did not do their work (ERROR OCCURRED above)\n", fehlerzahl());
        return 1;
    }
    return 0;
}

}  // namespace bench_lauf
