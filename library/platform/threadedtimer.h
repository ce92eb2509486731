#pragma once
// A timer whose tick runs in the main thread and never overlaps itself: the next interval is
// armed only after the handler returned, even when the handler processes events (waits).
// Enabling a timer that is already enabled leaves it running as it runs; enabling it inside
// its own tick arms it for one full interval after the tick returns. Setting the interval it
// already has changes nothing; another interval counts from then on.
#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

class ThreadedTimer : public QObject {
    Q_OBJECT
public:
    explicit ThreadedTimer(QObject *parent = nullptr);

    void setInterval(int ms);
    int interval() const { return interval_; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool inTick() const { return inTick_; }
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

    // Runs one tick now, as the timer would (tests call this with an injected clock).
    void fire();

signals:
    void tick();

private:
    void arm();

    QTimer timer_;
    std::function<void()> handler_;
    int interval_ = 1000;
    bool enabled_ = false;
    bool inTick_ = false;
};

}  // namespace platform
