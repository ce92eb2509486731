/*
 * Swaps in a message handler that records and answers every box, and puts the previous handler
 * back when it ends. named_ splits the records: expect() and expectStartingWith() check only the
 * ones after it and then move it to the end, and failOnUnnamed() reports the rest.
 */
#include "messagerecorder.h"

#include <gtest/gtest.h>

namespace testing_support {

MessageRecorder::MessageRecorder()
{
    // The answer order is the next queued answer, then the escape answer, then the first button,
    // then Ok when the box has no buttons.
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
    // The old handler comes back before the unnamed messages are reported.
    platform::setMessageHandler(previous_);
    failOnUnnamed();
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto &m : messages_)
        out << m.text;
    return out;
}

void MessageRecorder::expect(const QStringList &texts)
{
    const QStringList shown = this->texts().mid(named_);
    EXPECT_EQ(shown.join(QStringLiteral("\n--\n")).toStdString(), texts.join(QStringLiteral("\n--\n")).toStdString())
        << "the messages shown, and the messages the test expects";
    // This moves forward even on a mismatch, so those messages are not reported again as unnamed.
    named_ = messages_.size();
}

void MessageRecorder::expectStartingWith(const QStringList &beginnings)
{
    const QStringList shown = texts().mid(named_);
    // A different count fails without comparing any text.
    bool same = shown.size() == beginnings.size();
    for (qsizetype i = 0; same && i < shown.size(); ++i)
        same = shown.at(i).startsWith(beginnings.at(i));
    EXPECT_TRUE(same) << "the messages shown:\n" << shown.join(QStringLiteral("\n--\n")).toStdString()
                      << "\nthe beginnings the test expects:\n"
                      << beginnings.join(QStringLiteral("\n--\n")).toStdString();
    named_ = messages_.size();
}

void MessageRecorder::clear()
{
    failOnUnnamed();
    // The unnamed messages are reported first, and only then forgotten.
    messages_.clear();
    named_ = 0;
}

void MessageRecorder::failOnUnnamed()
{
    for (qsizetype i = named_; i < messages_.size(); ++i)
        ADD_FAILURE() << "a message the test did not name: \"" << messages_.at(i).text.toStdString() << '"';
}

}  // namespace testing_support
