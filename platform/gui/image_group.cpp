#include "platform/gui/image_group.h"

#include "platform/gui/image_bytes.h"
#include "platform/gui/image_handles.h"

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
    return store(scale(bytes, width_, height_), index);
}

QImage ImageGroup::scale(std::string_view bytes, int width, int height) {
    // Decoded and scaled without Qt's image functions: they hand large images to Qt's thread
    // pool, and a group is usually loaded on a worker. A large JPEG or PNG is scaled as it is
    // decoded, never held whole.
    return decode_scaled_image(bytes, {width, height}, image::Fit::exact);
}

int ImageGroup::store(const QImage& scaled, std::optional<int> index) {
    if (!created() || scaled.isNull() || scaled.size() != QSize(width_, height_)) return -1;
    const int handle = register_image(scaled);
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
