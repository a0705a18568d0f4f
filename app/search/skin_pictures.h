#pragma once
// Pictures drawn by the program itself (PNG bytes): the forms leave them to us.
#include <string>

namespace app {

// 1 by 1, fully transparent: reserves a slot in an image group without showing anything.
const std::string& empty_slot_png();
// DetailsWindow: the 512 by 360 background of "图片框2" (pure white outside its rounded edge,
// which the window's colour key makes transparent) and the 95 by 77 close button "图形按钮1".
const std::string& details_background_png();
const std::string& details_close_png();
// The results page's back button "按钮EX1" (15 by 25) and the loading page's busy picture
// "图片框EX1" (72 by 72).
const std::string& back_arrow_png();
const std::string& busy_spinner_png();

// GUI thread: gives the main window's back button and busy picture their pictures, once per
// window. Called where the loading and results pages come into use.
void dress_search_pages();

}  // namespace app
