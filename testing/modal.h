#pragma once
// Helpers for tests of windows that run modal loops and of printed output.
//
// Every test binary watches for modal windows (see installModalWatch): a modal window that no
// answerer of the test claims (an onModal handler waiting for it by its name, a NoModalWindow
// alive, or an ExpectedModalWindows alive that names it) fails the running test with the
// window's text and is closed, so that the binary goes on instead of waiting in the window's
// modal loop.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testing_support {

// Runs handler once on the visible modal window named `window` (its class name, as
// "QFileDialog", or its object name) that shows up while the caller's modal call runs (call it
// just before the call that opens the window). The handler claims that window only: any other
// modal window that comes meanwhile is unexpected (see installModalWatch). A handler still
// waiting when the test ends fails the test: its window never came.
void onModal(const QString &window, const std::function<void(QWidget *)> &handler);

// While it lives, the modal windows that `claims` names are expected: the test answers them
// itself. Every other modal window still fails the test.
class ExpectedModalWindows {
public:
    explicit ExpectedModalWindows(std::function<bool(QWidget *)> claims);
    ~ExpectedModalWindows();
    ExpectedModalWindows(const ExpectedModalWindows &) = delete;
    ExpectedModalWindows &operator=(const ExpectedModalWindows &) = delete;

private:
    std::function<bool(QWidget *)> claims_;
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
    ExpectedModalWindows expected_{[](QWidget *) { return true; }};
    QObject *timer_;
    bool shown_ = false;
};

// The visible text of a window: a message box's text, otherwise the texts of its labels.
QString windowText(QWidget *w);

// Whether `name` names the window: its class name or its object name.
bool windowNamed(const QWidget *w, const QString &name);

// Starts the watch for unexpected modal windows of the test binary (the test main calls it once
// the application object exists); failOnWaitingModalHandlers() fails the running test for every
// onModal handler still waiting (its window never came) and ends them.
void installModalWatch();
void failOnWaitingModalHandlers();

// The text of a PDF file, laid out as on the page (pdftotext -layout); a failure of the tool
// fails the test and gives "".
QString pdfText(const QString &pdf);

}  // namespace testing_support
