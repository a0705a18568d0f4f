#pragma once
// The numbers of a bookshelf row's progress, as the user sees them.
#include <string>

#include "webaccess/types.h"

namespace app::download {

using webaccess::Text;

// Rounds half away from zero to `decimals` places; a value within 1e-12 below a half counts as
// a half.
double round_half_away(double value, int decimals);

// Up to 13 significant digits, no trailing zeros ("%.13g"): 33.3, 50, 100.
std::string format_number(double value);

// Percent of the chapters counted, d / t * 100 in double precision. t must not be 0.
double progress_percent(int downloaded, double total);
// "已下载：" + the percent rounded to one decimal + "%", in GBK.
webaccess::Text progress_status_text(int downloaded, double total);
// The progress bar's position: the percent rounded to a whole number.
int progress_bar_value(int downloaded, double total);

// "下载完成", or "下载完成，缺失N章" when N chapters stayed empty, in GBK.
webaccess::Text final_status_text(int missing_chapters);

}  // namespace app::download
