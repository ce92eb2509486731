#include "messagerecorder.h"

#include <QStringList>
#include <gtest/gtest.h>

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
    for (qsizetype i = looked_; i < messages_.size(); ++i)
        ADD_FAILURE() << "a message the test did not look at: \"" << messages_.at(i).text.toStdString() << '"';
}

QStringList MessageRecorder::texts() const
{
    looked_ = messages_.size();
    QStringList out;
    for (const auto &m : messages_)
        out << m.text;
    return out;
}

}  // namespace testing_support
