#pragma once
// Answers the suite's message boxes during a test and records what they showed.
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
    const QList<platform::MessageRequest> &messages() const { return messages_; }
    QStringList texts() const;
    void clear() { messages_.clear(); }

private:
    QList<platform::MessageRequest> messages_;
    QList<platform::MsgButton> answers_;
    platform::MessageHandler previous_;
};

}  // namespace testing_support
