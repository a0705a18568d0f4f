/*
 * Tells the image kind from its first bytes. The first matching signature wins, and input too
 * short for a signature, empty input included, matches none and gives unknown.
 */
#include "platform/image/decode.h"

namespace platform::image {

ImageKind sniff(std::string_view bytes) {
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xD8\xFF"sv)) return ImageKind::jpeg;
    if (starts("\x89PNG\r\n\x1A\n"sv)) return ImageKind::png;
    if (starts("GIF87a"sv) || starts("GIF89a"sv)) return ImageKind::gif;
    if (starts("BM"sv) && bytes.size() >= 26) return ImageKind::bmp;
    if (starts("\x00\x00\x01\x00"sv) && bytes.size() >= 6) return ImageKind::ico;
    return ImageKind::unknown;
}

}  // namespace platform::image
