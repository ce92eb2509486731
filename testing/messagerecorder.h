#pragma once
// Answers the suite's message boxes during a test and records what they showed. Every message
// must be looked at (messages(), texts() or clear()): one recorded after the test last looked
// fails the test when the recorder ends, so no message passes unnamed.
#include <QList>

#include "platform/msgbox.h"

namespace testing_support {

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // Answers given in turn; when none is queued, the box's escape answer (or its first button).
    void queueAnswer(platform::MsgButton answer) { answers_ << answer; }
    const QList<platform::MessageRequest> &messages() const
    {
        looked_ = messages_.size();
        return messages_;
    }
    QStringList texts() const;
    void clear()
    {
        messages_.clear();
        looked_ = 0;
    }

private:
    QList<platform::MessageRequest> messages_;
    mutable qsizetype looked_ = 0;  // the messages the test has looked at
    QList<platform::MsgButton> answers_;
    platform::MessageHandler previous_;
};

}  // namespace testing_support
