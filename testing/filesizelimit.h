#pragma once
// A full disk for this process: while the guard lives, no file of the process can grow beyond
// the given size. A write across the limit writes what fits and fails, as on a full disk
// (the signal the kernel sends for it is ignored meanwhile).
#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace testing_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Runs f on a disk that is full at the given size: the text of the std::runtime_error it throws,
// or an empty text when it throws none.
template <typename F>
std::string errorOnFullDisk(long long bytes, F &&f)
{
    FileSizeLimit full(bytes);
    try {
        f();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return {};
}

}  // namespace testing_support
