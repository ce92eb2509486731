#include "messagerecorder.h"

#include <QStringList>

namespace testing_support {

MessageRecorder::MessageRecorder()
{
    previous_ = platform::setMessageHandler([this](const platform::MessageRequest &r) {
        messages_ << r;
        if (!answers_.isEmpty())
            return answers_.takeFirst();
        if (r.escapeAnswer != platform::MsgButton::None)
            return r.escapeAnswer;
        return r.buttons.isEmpty() ? platform::MsgButton::Ok : r.buttons.first();
    });
}

MessageRecorder::~MessageRecorder()
{
    platform::setMessageHandler(previous_);
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto &m : messages_)
        out << m.text;
    return out;
}

}  // namespace testing_support
