#pragma once
// Construction of the two image groups the globals own.
#include <memory>

#include "platform/gui/image_group.h"

namespace app {

inline std::unique_ptr<platform::gui::ImageGroup> make_image_group() {
    return std::make_unique<platform::gui::ImageGroup>();
}

}  // namespace app
