#pragma once
// Answers the suite's message boxes during a test and records what they showed. Reading the
// messages (messages(), texts()) approves none of them: the test names every message it expects
// (expect(), expectStartingWith()); one it has not named fails the test when the recorder ends
// or is cleared, so no message passes unnamed.
#include <QList>
#include <QStringList>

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

    // Every message recorded since the last clear(), named or not.
    const QList<platform::MessageRequest> &messages() const { return messages_; }
    QStringList texts() const;

    // Names the messages recorded since the last naming: their texts are `texts`, in this order.
    // Fails the test where they differ; names them either way.
    void expect(const QStringList &texts);
    // The same for messages whose texts begin with `beginnings`, in this order.
    void expectStartingWith(const QStringList &beginnings);

    // Forgets the messages recorded; one the test has not named fails the test.
    void clear();

private:
    void failOnUnnamed();

    QList<platform::MessageRequest> messages_;
    qsizetype named_ = 0;  // the messages the test has named: the first named_
    QList<platform::MsgButton> answers_;
    platform::MessageHandler previous_;
};

}  // namespace testing_support
