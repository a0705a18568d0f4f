#pragma once
// What one book may cost in memory while it downloads, whatever its chapters weigh.
#include <cstddef>

namespace app::download {

// A chapter page larger than this is refused and the chapter counted missing. A chapter page is
// tens of KB: a long chapter of 20,000 characters is 60 KB in UTF-8, and its page with the
// site's trimmings rarely passes 200 KB. Up to 301 workers each hold one page and its cleaned
// text at a time, so at this bound the pages in flight stay near 300 MiB at the very worst
// (the transport's own 64 MiB limit would allow tens of GB).
inline constexpr std::size_t chapter_page_max_bytes = std::size_t{512} << 10;

// Chapter text a book keeps in memory until it is written; the chapters that arrive once it is
// reached go to a spill file on disk. A book of 3,000 chapters of 10 KB stays in memory whole.
inline constexpr std::size_t held_text_budget = std::size_t{64} << 20;

}  // namespace app::download
