#include "core/text/Dates.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

using namespace plankora;

TEST(Dates, ShortDatesShowFourDigitYears) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QDate(2003, 12, 31).toString(ShortDateFormat()), "12/31/2003");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QDate(2003, 12, 31).toString(ShortDateFormat()), "31.12.2003");
    QLocale::setDefault(before);
}
