/*
 * Runs both date checks against a scripted prompter that records the boxes instead of showing
 * them. Each test looks at the result, the text left behind and the recorded messages, so a silent
 * refusal is told apart from one with a box. The clock is fixed where exact dates matter and real
 * only where the default argument is tested.
 */
#include "core/context/DateChecks.h"

#include "core/context/RuntimeError.h"
#include "core/testsupport/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

TEST(DateChecks, ValidateDateAcceptsDatesUpToTodayAndWritesThemAsShortDates) {
    // Mid-morning, so that midnight of 3/15 lies before now and midnight of 3/16 after it.
    const QDateTime now(QDate(2004, 3, 15), QTime(9, 30));
    struct Case {
        const char* typed;
        bool ok;
        const char* after;    // the text afterwards
        const char* message;  // the box shown, if any
    };
    const Case cases[] = {
        {"", false, "", nullptr},
        {"3/15/2004", true, "3/15/2004", nullptr},  // today, at midnight, is not later than now
        {"2004-01-02", true, "1/2/2004", nullptr},
        {"3/16/2004", false, "3/16/2004", kDateLaterThanToday},
        {"13/45/2004", false, "13/45/2004", kDateNotValid},
        {"yesterday", false, "yesterday", kDateNotValid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::ScriptedPrompter prompter;
        QString text = c.typed;
        EXPECT_EQ(ValidateDate(prompter, text, now), c.ok);
        EXPECT_EQ(text, QString(c.after).isEmpty() ? QString(c.typed) : QString(c.after));
        if (c.message) {
            // Ends the whole test when the count is wrong, since the lines below index the first
            // message.
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0].text, c.message);
            EXPECT_EQ(prompter.messages[0].title, "Plankora");
            EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
        } else {
            EXPECT_TRUE(prompter.messages.empty());
        }
    }
}

TEST(DateChecks, ValidateDateUsesTheClockByDefault) {
    test::ScriptedPrompter prompter;
    QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_TRUE(ValidateDate(prompter, today));
    QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    EXPECT_FALSE(ValidateDate(prompter, tomorrow));
    // One message for two calls: the accepted date of today added none.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, kDateLaterThanToday);
}

TEST(DateChecks, ValidateDateRangeWantsTheStartNoLaterThanTheEnd) {
    test::ScriptedPrompter prompter;
    QString start = "3/15/2004", end = "3/15/2004", empty;
    EXPECT_TRUE(ValidateDateRange(prompter, start, end));
    EXPECT_FALSE(ValidateDateRange(prompter, start, empty));
    EXPECT_FALSE(ValidateDateRange(prompter, empty, end));
    EXPECT_TRUE(prompter.messages.empty());

    // One day after the end, used as the start; the same prompter still has no messages here, so
    // the count below is this call's alone.
    QString later = "3/16/2004";
    EXPECT_FALSE(ValidateDateRange(prompter, later, end));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, kStartAfterEnd);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::None);

    // Passed without ValidateDate first, to reach the throw.
    QString notADate = "soon";
    EXPECT_THROW(ValidateDateRange(prompter, notADate, end), RuntimeError);
}

}  // namespace
