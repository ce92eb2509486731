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
//   return bench_lauf::alleLaufen();   runs the benchmarks the command line picks; exit code 1
//                                      when a benchmark reported an error or the filter picked
//                                      none (Google Benchmark itself ends with 0 after an error)
// The counters (rows read, sizes, latencies) show on each run and on the mean and the median of
// repetitions; the standard deviation and the coefficient of variation show the times only (a
// count that is the same in every repetition would show as 0 there, read as nothing done).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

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
