#pragma once
// Helpers for tests of windows that run modal loops and of printed output.
//
// Every test binary watches for modal windows (see installModalWatch): a modal window that shows
// while no answerer of the test is there (onModal pending, a NoModalWindow or an
// ExpectedModalWindows alive) fails the running test with the window's text and is closed, so
// that the binary goes on instead of waiting in the window's modal loop.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testing_support {

// Runs handler once on the first visible modal window that shows up while the caller's modal
// call runs (call it just before the call that opens the window). A handler still waiting when
// the test ends is dropped.
void onModal(const std::function<void(QWidget *)> &handler);

// While it lives, modal windows are expected: the test answers them itself.
class ExpectedModalWindows {
public:
    ExpectedModalWindows();
    ~ExpectedModalWindows();
    ExpectedModalWindows(const ExpectedModalWindows &) = delete;
    ExpectedModalWindows &operator=(const ExpectedModalWindows &) = delete;
};

// While it lives, closes every modal window that shows up and remembers that one did: for calls
// that must open none.
class NoModalWindow {
public:
    NoModalWindow();
    ~NoModalWindow();
    NoModalWindow(const NoModalWindow &) = delete;
    NoModalWindow &operator=(const NoModalWindow &) = delete;
    bool shown() const { return shown_; }

private:
    ExpectedModalWindows expected_;
    QObject *timer_;
    bool shown_ = false;
};

// The visible text of a window: a message box's text, otherwise the texts of its labels.
QString windowText(QWidget *w);

// Starts the watch for unexpected modal windows of the test binary (the test main calls it once
// the application object exists); dropModalHandlers() ends what a test left waiting.
void installModalWatch();
void dropModalHandlers();

// The text of a PDF file, laid out as on the page (pdftotext -layout); a failure of the tool
// fails the test and gives "".
QString pdfText(const QString &pdf);

}  // namespace testing_support
