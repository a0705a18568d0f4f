/*
 * Makes LC_CTYPE use UTF-8. When nl_langinfo reports another codeset, it tries the current
 * language with ".UTF-8", then "C.UTF-8", then "C.utf8", and stops at the first one that setlocale
 * accepts and that reports UTF-8.
 */
#include "platform/gui/character_locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <string>

namespace platform::gui {
namespace {

bool character_type_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

bool try_character_type(const std::string& name) {
    return std::setlocale(LC_CTYPE, name.c_str()) != nullptr && character_type_is_utf8();
}

}  // namespace

void use_utf8_character_type() {
    if (character_type_is_utf8()) return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string language = current != nullptr ? current : "C";
    // Codeset and modifier are cut off: "zh_CN.GB18030@x" becomes "zh_CN", which is tried as
    // "zh_CN.UTF-8".
    language = language.substr(0, language.find_first_of(".@"));
    if (language != "C" && language != "POSIX" && try_character_type(language + ".UTF-8")) return;
    if (try_character_type("C.UTF-8")) return;
    try_character_type("C.utf8");
}

}  // namespace platform::gui
