#include "app/download/site_notice.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/download/html_markup.h"
#include "platform/text/codepage.h"

namespace app::download {

namespace {

// Longer texts are never taken for a notice: real ones are a line or two, and the check then
// costs nothing on the chapters that matter.
constexpr std::size_t longest_notice_bytes = 2048;
constexpr std::size_t longest_notice_chars = 80;

// What a notice says: at least one of these must stand in it. Lower case, without spaces or
// punctuation, as the text is compared.
constexpr std::u32string_view notice_phrases[] = {
    // too many visits, too fast, busy
    U"访问过于频繁", U"访问太频繁", U"访问频繁", U"访问过快", U"访问太快", U"访问速度过快",
    U"访问频率过高", U"访问次数过多", U"请求过于频繁", U"请求太频繁", U"请求过快", U"请求太快",
    U"请求次数过多", U"操作过于频繁", U"操作太频繁", U"操作过快", U"刷新过于频繁", U"刷新太频繁",
    U"刷新过快", U"刷新太快", U"过于频繁", U"太频繁", U"频率过高", U"服务器繁忙", U"系统繁忙",
    U"网络繁忙", U"toomanyrequests", U"ratelimit", U"ratelimited", U"toofast", U"slowdown",
    // please wait, try again later
    U"请稍后再试", U"请稍候再试", U"稍后再试", U"请稍后重试", U"请稍候重试", U"稍后重试",
    U"请稍后访问", U"请稍后刷新", U"请稍后", U"请稍候", U"请稍等", U"请等待", U"请耐心等待",
    U"休息一下", U"tryagainlater", U"pleasewait",
    // prove you are no robot
    U"验证码", U"安全验证", U"人机验证", U"身份验证", U"浏览器验证", U"滑动验证", U"请完成验证",
    U"请验证", U"需要验证", U"正在验证", U"验证通过", U"captcha", U"verify", U"verifying",
    U"verification",
    // log in, subscribe
    U"请登录", U"请先登录", U"请登陆", U"请先登陆", U"登录后阅读", U"登录后查看", U"登陆后阅读",
    U"需要登录", U"您还没有登录", U"您尚未登录", U"未登录", U"vip章节", U"付费章节", U"请订阅",
    U"订阅后阅读", U"login", U"signin",
    // refused
    U"禁止访问", U"拒绝访问", U"访问受限", U"访问被拒绝", U"暂时无法访问", U"accessdenied",
    U"forbidden"};

// The words that go with a notice; alone they make none.
constexpr std::u32string_view notice_words[] = {
    U"您",         U"你",       U"的",     U"了",        U"请",         U"后",      U"将",
    U"再",         U"已",       U"被",     U"中",        U"啊",         U"哦",      U"吧",
    U"三",         U"五",       U"十",     U"秒",        U"秒钟",       U"分钟",    U"再试",
    U"重试",       U"本次",     U"本站",   U"网站",      U"系统",       U"检测到",  U"提示",
    U"温馨提示",   U"抱歉",     U"对不起", U"很抱歉",    U"暂时",       U"限制",    U"当前",
    U"自动",       U"返回",     U"上一页", U"跳转",      U"刷新",       U"本页",    U"页面",
    U"重新",       U"加载",     U"点击",   U"这里",      U"此处",       U"继续",    U"阅读",
    U"访问",       U"查看",     U"开启",   U"浏览器",    U"javascript", U"输入",    U"本章为",
    U"本章",       U"章节",     U"该章节", U"内容",      U"用户名",     U"密码",    U"账号",
    U"注册",       U"登录",     U"谢谢",   U"合作",      U"理解",       U"支持",    U"配合",
    U"感谢",       U"ip",       U"please", U"you",       U"your",       U"are",     U"have",
    U"been",       U"the",      U"a",      U"to",        U"is",         U"this",    U"page",
    U"and",        U"for",      U"again",  U"later",     U"seconds",    U"minutes", U"browser",
    U"enable",     U"checking", U"before", U"accessing", U"error",      U"wait",    U"request",
    U"requests",   U"sent",     U"too",    U"many",      U"in",         U"service", U"temporarily",
    U"unavailable"};

// Spaces, punctuation, symbols and digits ("3秒后") carry no words.
bool carries_no_word(char32_t c) {
    if (c < 0x80) return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return c == 0xA0 || c == 0xB7 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

// Letters in one case, full-width ones as ASCII.
char32_t folded(char32_t c) {
    if (c >= 0xFF21 && c <= 0xFF3A) c = c - 0xFF21 + 'A';
    if (c >= 0xFF41 && c <= 0xFF5A) c = c - 0xFF41 + 'a';
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Someone speaking: a notice never quotes anyone.
bool is_quotation_mark(char32_t c) {
    return c == U'“' || c == U'”' || c == U'‘' || c == U'’' || (c >= U'「' && c <= U'』');
}

// The words of the text, nothing else: what is compared with the phrases. Empty for a text
// that quotes someone.
std::u32string words_of(const webaccess::Text& text) {
    namespace pt = platform::text;
    const std::u32string chars = pt::decode_lossy(visible_text(text), pt::local_code_page());
    std::u32string words;
    for (const char32_t c : chars) {
        if (is_quotation_mark(c)) return {};
        if (!carries_no_word(c)) words += folded(c);
    }
    return words;
}

// Whether the words are wholly made of notice phrases and words, with a phrase among them.
// reach[i] tells how the first i characters can be covered: bit 1 with words only, bit 2 with
// a phrase among them.
bool covered_by_a_notice(const std::u32string& words) {
    std::vector<unsigned char> reach(words.size() + 1, 0);
    reach[0] = 1;
    const auto step = [&](std::size_t at, std::u32string_view part, unsigned char bits) {
        if (words.compare(at, part.size(), part) == 0) reach[at + part.size()] |= bits;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (reach[i] == 0) continue;
        for (const std::u32string_view phrase : notice_phrases) step(i, phrase, 2);
        for (const std::u32string_view word : notice_words) step(i, word, reach[i]);
    }
    return (reach[words.size()] & 2) != 0;
}

}  // namespace

bool is_site_notice(const webaccess::Text& text) {
    if (text.size() > longest_notice_bytes) return false;
    const std::u32string words = words_of(text);
    return words.size() <= longest_notice_chars && covered_by_a_notice(words);
}

}  // namespace app::download
