#pragma once
// Resampling to a fixed size without Qt (so that workers never enter Qt's image thread pool).
#include "platform/image/decode.h"

namespace platform::image {

// Scales an image that arrives a row (or a part of a row) at a time, so that a large image is
// never held whole: the scaler keeps one row of the source and the result. Shrinking averages
// areas, growing interpolates linearly; colours are premultiplied by alpha before they are mixed.
// Rows may come in any order; each source pixel is expected once.
class RowScaler {
  public:
    // An empty scaler (finish gives an empty image) for sizes below 1.
    RowScaler(int source_width, int source_height, PixelFormat format, int width, int height);

    // count pixels of source row y, at x = first, first + step, ... (step > 1 for the passes of
    // an interlaced image), in the format given at construction.
    void add(int y, int first, int step, const std::uint8_t* pixels, int count);
    // The result: width x height, premultiplied BGRA.
    DecodedImage finish() const;

  private:
    struct Tap {
        int index;  // the source pixel (across) or the result row (down)
        float weight;
    };
    int source_width_, source_height_, width_, height_;
    PixelFormat format_;
    // Result column x draws on across_[across_start_[x] .. across_start_[x + 1]).
    std::vector<int> across_start_;
    std::vector<Tap> across_;
    // Source row y feeds down_[down_start_[y] .. down_start_[y + 1]), in the order of its taps.
    std::vector<int> down_start_;
    std::vector<Tap> down_;
    std::vector<float> source_row_;  // premultiplied B, G, R, A of the row being added
    std::vector<float> scaled_row_;  // that row at the result's width
    std::vector<float> sums_;        // the result as premultiplied floats
};

// The image at width x height (a RowScaler fed every row). An empty image for sizes below 1 or
// an empty or short source.
DecodedImage resample(const DecodedImage& source, int width, int height);

}  // namespace platform::image
