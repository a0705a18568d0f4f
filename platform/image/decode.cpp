// The two ways of taking a decoder's rows: whole, or scaled as they come.
#include <algorithm>
#include <cstring>

#include "platform/image/resample.h"
#include "platform/image/row_sink.h"

namespace platform::image {
namespace {

// begin allocates the whole zero-filled buffer, so pixels no row writes stay zero. row() places
// count pixels at columns first, first+step, and so on: first=1, step=2, count=3 writes columns 1,
// 3 and 5.
class WholeImage : public RowSink {
  public:
    bool begin(Size size, PixelFormat format) override {
        image_.width = size.width;
        image_.height = size.height;
        image_.format = format;
        image_.pixels.assign(static_cast<std::size_t>(size.width) *
                                 static_cast<std::size_t>(size.height) *
                                 static_cast<std::size_t>(image_.bytes_per_pixel()),
                             0);
        return true;
    }
    void row(int y, int first, int step, const std::uint8_t* pixels, int count) override {
        const auto bytes = static_cast<std::size_t>(image_.bytes_per_pixel());
        std::uint8_t* line = image_.pixels.data() + static_cast<std::size_t>(y) *
                                                        static_cast<std::size_t>(image_.width) *
                                                        bytes;
        for (int i = 0; i < count; ++i) {
            std::memcpy(line + static_cast<std::size_t>(first + i * step) * bytes,
                        pixels + static_cast<std::size_t>(i) * bytes, bytes);
        }
    }
    // This moves the image out and leaves the sink empty.
    DecodedImage take() { return std::move(image_); }

  private:
    DecodedImage image_;
};

// begin engages exactly one of whole_ and scaler_. row() and take() then go to whichever one is
// set.
class ScaledImage : public RowSink {
  public:
    ScaledImage(Size box, Fit fit) : box_(box), fit_(fit) {}

    Size least_size(Size source) const override { return target_for(source); }
    bool begin(Size size, PixelFormat format) override {
        const Size target = target_for(size);
        // A shrink_only target can have a zero side when the source has one; that is refused as a
        // failed decode.
        if (target.width < 1 || target.height < 1) return false;
        // Example: box 300x300 and source 200x250 gives a target equal to the source. The image is
        // then kept as decoded, in its own format, with no resampling.
        if (fit_ == Fit::shrink_only && target == size) return whole_.emplace().begin(size, format);
        scaler_.emplace(size.width, size.height, format, target.width, target.height);
        return true;
    }
    void row(int y, int first, int step, const std::uint8_t* pixels, int count) override {
        if (whole_) whole_->row(y, first, step, pixels, count);
        if (scaler_) scaler_->add(y, first, step, pixels, count);
    }
    DecodedImage take() {
        if (whole_) return whole_->take();
        return scaler_ ? scaler_->finish() : DecodedImage{};
    }

  private:
    Size target_for(Size source) const {
        if (fit_ == Fit::exact) return box_;
        // Each side is clamped on its own, so aspect is not kept: a 1000x1500 source in a 300x300
        // box gives 300x300.
        return {std::min(source.width, box_.width), std::min(source.height, box_.height)};
    }
    Size box_;
    Fit fit_;
    std::optional<WholeImage> whole_;
    std::optional<RowScaler> scaler_;
};

// Only JPEG and PNG are read. Every other sniffed kind, BMP, GIF and ICO included, gives nullopt,
// and take() is called only after a successful read.
template <class Sink>
std::optional<DecodedImage> read(std::string_view bytes, Sink& sink) {
    bool ok = false;
    switch (sniff(bytes)) {
        case ImageKind::jpeg:
            ok = read_jpeg(bytes, sink);
            break;
        case ImageKind::png:
            ok = read_png(bytes, sink);
            break;
        default:
            break;
    }
    if (!ok) return std::nullopt;
    return sink.take();
}

}  // namespace

std::optional<DecodedImage> decode_jpeg(std::string_view bytes) {
    WholeImage sink;
    if (!read_jpeg(bytes, sink)) return std::nullopt;
    return sink.take();
}

std::optional<DecodedImage> decode_png(std::string_view bytes) {
    WholeImage sink;
    if (!read_png(bytes, sink)) return std::nullopt;
    return sink.take();
}

std::optional<DecodedImage> decode(std::string_view bytes) {
    WholeImage sink;
    return read(bytes, sink);
}

std::optional<DecodedImage> decode_scaled(std::string_view bytes, Size box, Fit fit) {
    // An empty box is refused before any bytes are read.
    if (box.width < 1 || box.height < 1) return std::nullopt;
    ScaledImage sink(box, fit);
    return read(bytes, sink);
}

}  // namespace platform::image
