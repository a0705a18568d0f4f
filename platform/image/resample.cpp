/*
 * Resamples images that arrive a row, or part of a row, at a time. taps_for gives each axis its
 * weights. RowScaler keeps the horizontal weights per result column and the vertical ones turned
 * round per source row, both as flat arrays indexed by start offsets. Each add premultiplies its
 * pixels, scales them across and adds them into the float sums of the result rows they feed.
 * finish then rounds those sums to premultiplied BGRA.
 */
#include "platform/image/resample.h"

#include <algorithm>
#include <cmath>

namespace platform::image {
namespace {

struct SourceTap {
    int source = 0;
    float weight = 0;
};

// For each result index, the source pixels it draws on and their weights (summing to 1).
std::vector<std::vector<SourceTap>> taps_for(int source_length, int target_length) {
    std::vector<std::vector<SourceTap>> taps(static_cast<std::size_t>(target_length));
    const double scale = static_cast<double>(source_length) / target_length;
    for (int out = 0; out < target_length; ++out) {
        auto& list = taps[static_cast<std::size_t>(out)];
        // Shrinking, or equal size: result pixel out covers the source span [out*scale, out*scale
        // + scale), and each source pixel it touches weighs its overlap over scale. For 5 to 2,
        // scale 2.5, result 0 takes pixels 0, 1 and 2 at 0.4, 0.4 and 0.2.
        if (scale >= 1.0) {
            const double begin = out * scale;
            const double end = begin + scale;
            for (int i = static_cast<int>(begin); i < source_length && i < end; ++i) {
                const double overlap = std::min<double>(i + 1, end) - std::max<double>(i, begin);
                if (overlap > 0) list.push_back({i, static_cast<float>(overlap / scale)});
            }
        } else {
            // Growing: linear between the two source pixels around the result pixel's centre,
            // clamped at the edges. For 2 to 4, scale 0.5, result 0 has centre -0.25, so both taps
            // land on pixel 0, at 0.25 and 0.75.
            const double centre = (out + 0.5) * scale - 0.5;
            const int first = static_cast<int>(std::floor(centre));
            const auto fraction = static_cast<float>(centre - first);
            list.push_back({std::clamp(first, 0, source_length - 1), 1.0f - fraction});
            list.push_back({std::clamp(first + 1, 0, source_length - 1), fraction});
        }
    }
    return taps;
}

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

}  // namespace

RowScaler::RowScaler(int source_width, int source_height, PixelFormat format, int width, int height)
    : source_width_(source_width),
      source_height_(source_height),
      width_(width),
      height_(height),
      format_(format) {
    // Any size below 1 leaves every dimension 0, so add rejects every row (no y is below a source
    // height of 0) and finish returns an empty image.
    if (width < 1 || height < 1 || source_width < 1 || source_height < 1) {
        width_ = height_ = source_width_ = source_height_ = 0;
        return;
    }
    across_start_.reserve(at(width) + 1);
    for (const auto& list : taps_for(source_width, width)) {
        across_start_.push_back(static_cast<int>(across_.size()));
        for (const SourceTap& tap : list) across_.push_back({tap.source, tap.weight});
    }
    across_start_.push_back(static_cast<int>(across_.size()));

    // Turned round: what each source row gives to which result rows. For one result row the
    // taps keep their order, so its sum adds the same terms in the same order as a pass over
    // the whole image would.
    const auto down = taps_for(source_height, height);
    // A counting sort: fed[s + 1] counts the taps on source row s, and the running sum makes
    // fed[s] the start of row s's entries. The fill below then uses fed[s] as a cursor. It visits
    // result rows in rising order, which keeps each source row's entries sorted.
    std::vector<int> fed(at(source_height) + 1, 0);
    for (const auto& list : down) {
        for (const SourceTap& tap : list) ++fed[at(tap.source) + 1];
    }
    for (int y = 0; y < source_height; ++y) fed[at(y) + 1] += fed[at(y)];
    down_start_ = fed;
    down_.resize(at(fed.back()));
    for (int row = 0; row < height; ++row) {
        for (const SourceTap& tap : down[at(row)]) {
            down_[at(fed[at(tap.source)]++)] = {row, tap.weight};
        }
    }
    source_row_.resize(at(source_width) * 4);
    scaled_row_.resize(at(width) * 4);
    sums_.assign(at(width) * at(height) * 4, 0.0f);
}

void RowScaler::add(int y, int first, int step, const std::uint8_t* pixels, int count) {
    if (y < 0 || y >= source_height_ || first < 0 || step < 1 || count < 1) return;
    // Clips count to the pixels that fall inside the source row: for width 10, first 3 and step 4
    // it allows 2 (x = 3 and 7). A first past the row gives 0.
    count = std::min(count, (source_width_ - first + step - 1) / step);
    if (count < 1) return;
    const bool rgb = format_ == PixelFormat::rgb24;
    const bool premultiply = format_ == PixelFormat::bgra32;
    for (int i = 0; i < count; ++i) {
        float b, g, r, a;
        if (rgb) {
            const auto* p = pixels + at(i) * 3;
            r = p[0], g = p[1], b = p[2], a = 255;
        } else {
            const auto* p = pixels + at(i) * 4;
            b = p[0], g = p[1], r = p[2], a = p[3];
            // Only bgra32 is multiplied by alpha here; any other four-byte format is read as B, G,
            // R, A unchanged, and rgb24 gets an alpha of 255.
            if (premultiply) b = b * a / 255, g = g * a / 255, r = r * a / 255;
        }
        float* out = &source_row_[at(first + i * step) * 4];
        out[0] = b, out[1] = g, out[2] = r, out[3] = a;
    }

    // Across: only the taps on pixels that came with this part of the row.
    const int last = first + (count - 1) * step;
    for (int x = 0; x < width_; ++x) {
        float* out = &scaled_row_[at(x) * 4];
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        for (int t = across_start_[at(x)]; t < across_start_[at(x) + 1]; ++t) {
            const Tap tap = across_[at(t)];
            // source_row_ still holds pixels from earlier parts of the row. Skipping the taps
            // outside this part's positions adds each pixel once, so the parts of an interlaced
            // row sum to what the whole row would give.
            if (tap.index < first || tap.index > last) continue;
            if (step > 1 && (tap.index - first) % step != 0) continue;
            const float* in = &source_row_[at(tap.index) * 4];
            for (int c = 0; c < 4; ++c) out[c] += in[c] * tap.weight;
        }
    }
    // Down: into every result row this source row feeds.
    for (int t = down_start_[at(y)]; t < down_start_[at(y) + 1]; ++t) {
        const Tap tap = down_[at(t)];
        float* sum = &sums_[at(tap.index) * at(width_) * 4];
        for (std::size_t i = 0; i < scaled_row_.size(); ++i) sum[i] += scaled_row_[i] * tap.weight;
    }
}

DecodedImage RowScaler::finish() const {
    DecodedImage result;
    if (width_ < 1) return result;
    result.width = width_;
    result.height = height_;
    result.format = PixelFormat::bgra32_premultiplied;
    result.pixels.resize(sums_.size());
    for (std::size_t i = 0; i < sums_.size(); i += 4) {
        const float* sum = &sums_[i];
        auto* out = &result.pixels[i];
        // Colours are clamped to the alpha, so the bytes stay valid premultiplied data even when
        // float error pushes a sum past it.
        const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[c], 0.0f, alpha)));
        }
        out[3] = static_cast<std::uint8_t>(std::lround(alpha));
    }
    return result;
}

DecodedImage resample(const DecodedImage& source, int width, int height) {
    if (width < 1 || height < 1 || source.width < 1 || source.height < 1) return {};
    const std::size_t row_bytes =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.bytes_per_pixel());
    // A source shorter than height rows of row_bytes gives an empty image instead of a read past
    // its end.
    if (source.pixels.size() < row_bytes * static_cast<std::size_t>(source.height)) return {};
    RowScaler scaler(source.width, source.height, source.format, width, height);
    for (int y = 0; y < source.height; ++y) {
        scaler.add(y, 0, 1, source.pixels.data() + row_bytes * at(y), source.width);
    }
    return scaler.finish();
}

}  // namespace platform::image
