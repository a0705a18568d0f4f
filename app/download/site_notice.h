#pragma once
// A site's notice standing where a chapter's text should be: many sites answer a client that
// goes too fast, or one they want to check, with their own chapter page whose text is a line
// such as "访问过于频繁，请稍后再试！". Such a page is no chapter.
#include "webaccess/types.h"

namespace app::download {

// True when the text, read as a browser shows it, is nothing but a short notice of the kinds
// sites send: too many visits, please wait, verify you are no robot, log in (and the words that
// go with them: "您的", "本站", "三秒后自动返回上一页" …). A story that merely uses those words, a
// one-line chapter ("今天请假，明天补上"), an author's note or "（本章完）" is no notice.
bool is_site_notice(const webaccess::Text& text);

}  // namespace app::download
