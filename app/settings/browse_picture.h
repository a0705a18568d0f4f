#pragma once
// The picture of "打开浏览框", the settings page's button that opens the folder chooser: the
// form leaves it to us.
#include <string>

namespace app {

// PNG bytes, 30 by 29: a folder on a small button face.
const std::string& browse_folder_png();

}  // namespace app
