#pragma once
// What the main window does when it is created.
#include "webaccess/types.h"

namespace app {

void handle_main_window_creation();
void build_sidebar_and_buffers();
// Creates the folder and every missing folder above it: 0 when it existed, 1 when created,
// -1 on failure. Takes a Windows-style path ("C:\Novel reading\缓存"), GBK.
int create_directory_path(const webaccess::Text& path);
void set_up_list_layouts();
void set_up_list_layouts_thread();

}  // namespace app
