#pragma once
// The settings page and its ini file.

namespace app {

void handle_side_settings_hover();
void handle_browse_folder_press();

}  // namespace app
