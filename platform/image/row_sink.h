#pragma once
// The decoders' side of decoding: they hand the rows of an image, as they come out, to a sink
// that copies them into a whole image or scales them on the fly.
#include <string_view>

#include "platform/image/decode.h"

namespace platform::image {

class RowSink {
  public:
    virtual ~RowSink() = default;
    // The least size the rows are wanted at for an image of this size; a decoder that can
    // shrink while it decodes (JPEG) delivers no smaller. By default: the full size.
    virtual Size least_size(Size source) const { return source; }
    // The size and format of the rows that follow; false refuses the image.
    virtual bool begin(Size size, PixelFormat format) = 0;
    // count pixels of row y, at x = first, first + step, ... (step > 1 only for the passes of an
    // interlaced PNG).
    virtual void row(int y, int first, int step, const std::uint8_t* pixels, int count) = 0;
};

// False for broken bytes, an image over max_pixels (a progressive JPEG over
// max_whole_decode_pixels), a JPEG of more than max_jpeg_scans scans, or a stop requested for
// the calling worker; the sink may have had some rows then.
// JPEG rows are rgb24, PNG rows bgra32.
bool read_jpeg(std::string_view bytes, RowSink& sink);
bool read_png(std::string_view bytes, RowSink& sink);

}  // namespace platform::image
