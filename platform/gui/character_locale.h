#pragma once
// The C library's character type must be UTF-8, as Qt's 8-bit texts are: Xlib names each window
// for the window manager (WM_NAME) in the character type of the C locale, so under no locale
// (plain "C", as in containers and ssh sessions) a Chinese title would go out as Latin-1.

namespace platform::gui {

// Switches LC_CTYPE to UTF-8 when it is not: the caller's locale with a UTF-8 codeset when the
// system has it, else C.UTF-8. The other categories stay as they are.
void use_utf8_character_type();

}  // namespace platform::gui
