#pragma once
// Helpers for tests of windows that run modal loops and of printed output.
#include <QString>
#include <QWidget>
#include <functional>

namespace testing_support {

// Runs handler once on the first visible modal window that shows up while the caller's modal
// call runs (call it just before the call that opens the window).
void onModal(const std::function<void(QWidget *)> &handler);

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
    QObject *timer_;
    bool shown_ = false;
};

// The text of a PDF file, laid out as on the page (pdftotext -layout); a failure of the tool
// fails the test and gives "".
QString pdfText(const QString &pdf);

}  // namespace testing_support
