#include "platform/image/resample.h"

#include <algorithm>
#include <cmath>

namespace platform::image {
namespace {

struct Tap {
    int source = 0;
    float weight = 0;
};

// For each output index, the source pixels it draws on and their weights (summing to 1).
std::vector<std::vector<Tap>> taps_for(int source_length, int target_length) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(target_length));
    const double scale = static_cast<double>(source_length) / target_length;
    for (int out = 0; out < target_length; ++out) {
        auto& list = taps[static_cast<std::size_t>(out)];
        if (scale >= 1.0) {
            const double begin = out * scale;
            const double end = begin + scale;
            for (int i = static_cast<int>(begin); i < source_length && i < end; ++i) {
                const double overlap = std::min<double>(i + 1, end) - std::max<double>(i, begin);
                if (overlap > 0) list.push_back({i, static_cast<float>(overlap / scale)});
            }
        } else {
            const double centre = (out + 0.5) * scale - 0.5;
            const int first = static_cast<int>(std::floor(centre));
            const auto fraction = static_cast<float>(centre - first);
            list.push_back({std::clamp(first, 0, source_length - 1), 1.0f - fraction});
            list.push_back({std::clamp(first + 1, 0, source_length - 1), fraction});
        }
    }
    return taps;
}

// Premultiplied B, G, R, A as floats.
std::vector<float> premultiplied_floats(const DecodedImage& source) {
    const std::size_t count =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    std::vector<float> out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        float b, g, r, a;
        if (source.format == PixelFormat::rgb24) {
            const auto* p = &source.pixels[i * 3];
            r = p[0], g = p[1], b = p[2], a = 255;
        } else {
            const auto* p = &source.pixels[i * 4];
            b = p[0], g = p[1], r = p[2], a = p[3];
            if (source.format == PixelFormat::bgra32) {
                b = b * a / 255, g = g * a / 255, r = r * a / 255;
            }
        }
        out[i * 4] = b, out[i * 4 + 1] = g, out[i * 4 + 2] = r, out[i * 4 + 3] = a;
    }
    return out;
}

}  // namespace

DecodedImage resample(const DecodedImage& source, int width, int height) {
    if (width < 1 || height < 1 || source.width < 1 || source.height < 1) return {};
    const std::size_t expected = static_cast<std::size_t>(source.width) *
                                 static_cast<std::size_t>(source.height) *
                                 static_cast<std::size_t>(source.bytes_per_pixel());
    if (source.pixels.size() < expected) return {};

    const auto pixels = premultiplied_floats(source);
    const auto across = taps_for(source.width, width);
    const auto down = taps_for(source.height, height);

    // Rows first, then columns.
    std::vector<float> rows(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(source.height) * 4, 0.0f);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* out = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
            for (const auto& tap : across[static_cast<std::size_t>(x)]) {
                const float* in =
                    &pixels[(static_cast<std::size_t>(y) * source.width + tap.source) * 4];
                for (int c = 0; c < 4; ++c) out[c] += in[c] * tap.weight;
            }
        }
    }
    DecodedImage result;
    result.width = width;
    result.height = height;
    result.format = PixelFormat::bgra32_premultiplied;
    result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const auto& tap : down[static_cast<std::size_t>(y)]) {
                const float* in = &rows[(static_cast<std::size_t>(tap.source) * width + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += in[c] * tap.weight;
            }
            auto* out = &result.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[c], 0.0f, alpha)));
            }
            out[3] = static_cast<std::uint8_t>(std::lround(alpha));
        }
    }
    return result;
}

}  // namespace platform::image
