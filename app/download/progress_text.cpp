/*
 * Turns a book's downloaded and total chapter counts into the percentage its bookshelf row shows,
 * and builds the closing status line. The percent is computed once, then rounded half away from
 * zero: to one decimal for the text and to a whole number for the bar.
 */
#include "app/download/progress_text.h"

#include <cmath>
#include <cstdio>

#include "app/download/download_texts.h"

namespace app::download {

double round_half_away(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::fabs(value) * scale;
    double whole = std::floor(scaled);
    // The small tolerance lets a scaled value that lands a hair below .5 through binary rounding
    // still round up.
    if (scaled - whole >= 0.5 - 1e-12) whole += 1;
    const double rounded = whole / scale;
    if (rounded == 0) return 0.0;  // never "-0"
    return value < 0 ? -rounded : rounded;
}

std::string format_number(double value) {
    char buffer[40];
    // Thirteen digits hide binary noise, so a rounded 33.3 prints as "33.3".
    const int length = std::snprintf(buffer, sizeof buffer, "%.13g", value);
    if (length < 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

double progress_percent(int downloaded, double total) {
    return static_cast<double>(downloaded) / total * 100.0;
}

webaccess::Text progress_status_text(int downloaded, double total) {
    webaccess::Text text(gbk::status_progress_prefix);
    text += format_number(round_half_away(progress_percent(downloaded, total), 1));
    text += '%';
    return text;
}

int progress_bar_value(int downloaded, double total) {
    const double value = round_half_away(progress_percent(downloaded, total), 0);
    // A 0/0 percent is NaN and shows as 0; a count above the total is held at 100.
    if (!(value > 0)) return 0;  // also NaN
    return value >= 100 ? 100 : static_cast<int>(value);
}

webaccess::Text final_status_text(int missing_chapters) {
    webaccess::Text text(gbk::status_done);
    if (missing_chapters > 0) {
        text += gbk::missing_infix;
        text += std::to_string(missing_chapters);
        text += gbk::chapter_unit;
    }
    return text;
}

}  // namespace app::download
