#pragma once
// The process-wide registry behind image handles (ImageGroup hands them out, IconList reads
// them). Its lock is a leaf: held only inside these calls.
#include <QImage>

namespace platform::gui {

// A new handle (> 0) for the image.
int register_image(QImage image);
// The image of the handle; a null image for -1 or a released handle.
QImage image_for_handle(int handle);
void release_image(int handle);
int registered_image_count();

}  // namespace platform::gui
