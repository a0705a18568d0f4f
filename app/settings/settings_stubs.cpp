// Stand-ins until the settings page and the start-up checks are written.
#include "app/settings/settings_page.h"
#include "app/settings/startup_checks.h"

namespace app {

void handle_side_settings_hover() {}
void handle_browse_folder_press() {}
void check_connectivity() {}
void check_connectivity_thread() {}
void check_for_update() {}
void check_for_update_thread() {}

}  // namespace app
