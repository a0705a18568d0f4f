#include "platform/gui/image_group.h"

#include "platform/gui/image_bytes.h"
#include "platform/gui/image_handles.h"
#include "platform/image/resample.h"

namespace platform::gui {

ImageGroup::~ImageGroup() {
    release_all();
}

void ImageGroup::release_all() {
    for (int handle : handles_) release_image(handle);
    handles_.clear();
}

bool ImageGroup::create(int width, int height) {
    if (width < 1 || height < 1) return false;
    release_all();
    width_ = width;
    height_ = height;
    return true;
}

int ImageGroup::load(std::string_view bytes, std::optional<int> index) {
    if (!created()) return -1;
    // Decoded and scaled without Qt's image functions: they hand large images to Qt's thread
    // pool, and a group is usually loaded on a worker.
    const auto decoded = decode_pixels(bytes);
    if (!decoded) return -1;
    QImage scaled = to_qimage(image::resample(*decoded, width_, height_));
    if (scaled.isNull()) return -1;
    const int handle = register_image(std::move(scaled));
    if (index && *index >= 1 && *index <= count()) {
        auto& slot = handles_[static_cast<std::size_t>(*index - 1)];
        release_image(slot);
        slot = handle;
        return *index;
    }
    handles_.push_back(handle);
    return count();
}

int ImageGroup::handle(int index) const {
    if (index < 1 || index > count()) return -1;
    return handles_[static_cast<std::size_t>(index - 1)];
}

void ImageGroup::destroy() {
    release_all();
    width_ = 0;
    height_ = 0;
}

}  // namespace platform::gui
