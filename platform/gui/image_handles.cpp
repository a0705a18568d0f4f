/*
 * A process-wide registry maps int handles to QImages, with one mutex guarding the map and the
 * handle counter. register_image hands out increasing handles, wrapping and skipping any still in
 * use. image_for_handle returns a shared copy, and release_image erases the entry.
 */
#include "platform/gui/image_handles.h"

#include <limits>
#include <mutex>
#include <unordered_map>

namespace platform::gui {
namespace {

std::mutex registry_lock;  // guards images and last_handle
std::unordered_map<int, QImage> images;
int last_handle = 0;

}  // namespace

int register_image(QImage image) {
    std::lock_guard lock(registry_lock);
    // After INT_MAX the count wraps, so handles restart from 1. The loop skips handles still
    // registered, so no two images share one.
    if (last_handle == std::numeric_limits<int>::max()) last_handle = 0;
    do {
        ++last_handle;
    } while (images.count(last_handle) != 0);
    images.emplace(last_handle, std::move(image));
    return last_handle;
}

QImage image_for_handle(int handle) {
    std::lock_guard lock(registry_lock);
    const auto found = images.find(handle);
    // QImage copies are implicitly shared, so this gives no deep copy of the pixels.
    return found == images.end() ? QImage() : found->second;
}

void release_image(int handle) {
    std::lock_guard lock(registry_lock);
    images.erase(handle);
}

int registered_image_count() {
    std::lock_guard lock(registry_lock);
    return static_cast<int>(images.size());
}

}  // namespace platform::gui
