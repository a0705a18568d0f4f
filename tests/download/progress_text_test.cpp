/*
 * Checks the download row's progress texts against worked numbers. The status is the progress
 * prefix plus the percentage rounded to one decimal, with trailing zeros dropped, followed by "%".
 * The bar value is the percentage rounded to a whole number, with ties going away from zero. The
 * tests also pin the tie tolerance, the number format and the final status.
 */
#include "app/download/progress_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/download/download_texts.h"

namespace app::download {
namespace {

TEST(ProgressText, WorkedExamples) {
    struct Case {
        int downloaded;
        double total;
        const char* shown;
        int bar;
    };
    // 1 of 8 is 12.5%, so the bar shows 13 because the tie rounds up. 1 of 200 is 0.5%, so the
    // text shows "0.5" and the bar shows 1.
    const Case cases[] = {
        {1, 3, "33.3", 33},    {2, 3, "66.7", 67},   {1, 2, "50", 50},     {1, 16, "6.3", 6},
        {1, 8, "12.5", 13},    {1, 3000, "0", 0},    {3, 3, "100", 100},   {0, 10, "0", 0},
        {1500, 1500, "100", 100}, {1, 200, "0.5", 1}, {7, 9, "77.8", 78},
    };
    for (const Case& c : cases) {
        const Text expected = Text(gbk::status_progress_prefix) + c.shown + "%";
        EXPECT_EQ(progress_status_text(c.downloaded, c.total), expected)
            << c.downloaded << " of " << c.total;
        EXPECT_EQ(progress_bar_value(c.downloaded, c.total), c.bar)
            << c.downloaded << " of " << c.total;
    }
}

TEST(RoundHalfAway, TieRule) {
    EXPECT_EQ(round_half_away(0.25, 1), 0.3);
    EXPECT_EQ(round_half_away(-0.25, 1), -0.3);
    EXPECT_EQ(round_half_away(2.5, 0), 3);
    EXPECT_EQ(round_half_away(-2.5, 0), -3);
    EXPECT_EQ(round_half_away(2.5 - 1e-13, 0), 3);  // within 1e-12 below a half
    EXPECT_EQ(round_half_away(2.5 - 1e-9, 0), 2);
    // -0.01 rounds to a zero without a minus sign.
    EXPECT_EQ(round_half_away(-0.01, 1), 0.0);
    EXPECT_FALSE(std::signbit(round_half_away(-0.01, 1)));
}

TEST(FormatNumber, ThirteenSignificantDigits) {
    EXPECT_EQ(format_number(33.3), "33.3");
    EXPECT_EQ(format_number(50), "50");
    EXPECT_EQ(format_number(100), "100");
    EXPECT_EQ(format_number(0), "0");
    EXPECT_EQ(format_number(1.0 / 3), "0.3333333333333");
}

TEST(FinalStatusText, NamesMissingChapters) {
    EXPECT_EQ(final_status_text(0), gbk::status_done);
    EXPECT_EQ(final_status_text(3), Text(gbk::status_done) + "\xA3\xAC\xC8\xB1\xCA\xA7" "3\xD5\xC2");
}

}  // namespace
}  // namespace app::download
