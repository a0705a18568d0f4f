#pragma once
// Resampling to a fixed size without Qt (so that workers never enter Qt's image thread pool).
#include "platform/image/decode.h"

namespace platform::image {

// The image at width x height, premultiplied BGRA: an area average where it shrinks, linear
// interpolation where it grows. An empty image for sizes below 1 or an empty source.
DecodedImage resample(const DecodedImage& source, int width, int height);

}  // namespace platform::image
