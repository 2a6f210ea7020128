/*
 * Checks the short format under two locales, the medium form written and read back, and the
 * caption of each accumulation code, including texts and codes that must be turned down.
 */
#include "core/text/Dates.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

using namespace plankora;

TEST(Dates, ShortDatesShowFourDigitYears) {
    const QLocale before;
    // The default locale is shared by the whole process, so it is put back at the end; EXPECT_EQ
    // carries on after a mismatch, so that line is still reached.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QDate(2003, 12, 31).toString(ShortDateFormat()), "12/31/2003");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QDate(2003, 12, 31).toString(ShortDateFormat()), "31.12.2003");
    QLocale::setDefault(before);
}

TEST(Dates, MediumDatesHaveFourDigitYearsAndReadBack) {
    EXPECT_EQ(mediumDateText(QDate(2005, 3, 5)), "05-Mar-2005");
    EXPECT_EQ(mediumDateText(QDate(2004, 12, 31)), "31-Dec-2004");
    EXPECT_EQ(readDate("05-Mar-2005"), QDate(2005, 3, 5));
    EXPECT_EQ(readDate("31-dec-2004"), QDate(2004, 12, 31));
    // The day must exist in its month, and on the next line a German month abbreviation is not
    // accepted.
    EXPECT_EQ(readDate("31-Feb-2004"), std::nullopt);
    EXPECT_EQ(readDate("05-Mrz-2005"), std::nullopt);
}

TEST(Dates, DateGroupCaptionsByAccumulation) {
    const struct {
        const char* period;
        const char* code;
        const char* caption;
    } cases[] = {
        {"05-Mar-2005", "d", "March 5, 2005"},
        {"1/2004", "m", "January, 2004"},
        {"12/2003", "m", "December, 2003"},
        {"1/2004", "q", "1st Quarter, 2004"},
        {"2/2004", "q", "2nd Quarter, 2004"},
        {"3/2004", "q", "3rd Quarter, 2004"},
        {"4/2003", "q", "4th Quarter, 2003"},
        {"5/2003", "q", ""},
        {"2004", "yyyy", "2004"},
        {"2004", "w", ""},
        {"1/2004", "M", ""},  // codes are exact
    };
    // Period and code are printed on failure to tell which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(DateGroupCaption(c.period, c.code), c.caption) << c.period << " " << c.code;
}
