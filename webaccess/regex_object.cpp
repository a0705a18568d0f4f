/*
 * Wraps one compiled pattern, its match set and a copy of the subject, and holds one per-thread
 * apartment count for the object's life. execute() clears the last run, compiles, runs and stores
 * the subject. The reads turn 1-based numbers into engine indexes and cut text from the stored
 * subject through cut().
 */
#include "webaccess/regex_object.h"

#include <climits>

#include "platform/regex/regex_engine.h"
#include "platform/text/gbk_text.h"

namespace webaccess {

namespace {

// "#引号" in GBK.
constexpr char kQuoteMarker[] = "#\xD2\xFD\xBA\xC5";

// An unmatched span gives empty text and position -1; a begin past INT_MAX also reports -1, though
// the text is still cut.
Text cut(const Text& subject, const platform::regex::MatchSet::Span& span, int* position) {
    if (!span.matched) {
        if (position) *position = -1;
        return {};
    }
    if (position) {
        *position = span.begin > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(span.begin);
    }
    return subject.substr(span.begin, span.end - span.begin);
}

}  // namespace

RegexObject::RegexObject() { initialize(); }

RegexObject::~RegexObject() {
    if (com_held_) destroy();
}

void RegexObject::initialize() {
    // The flag makes repeated calls take only one count, which release() gives back once.
    if (com_held_) return;
    init_com();
    com_held_ = true;
}

void RegexObject::release() {
    regexp_.reset();
    matches_.reset();
    subject_.clear();
    if (com_held_) {
        uninit_com();
        com_held_ = false;
    }
}

void RegexObject::destroy() {
    release();
    subject_.shrink_to_fit();
}

// The twin shares the compiled pattern and match set and copies the subject; its constructor takes
// its own apartment count on the calling thread.
std::unique_ptr<RegexObject> RegexObject::copy() const {
    auto twin = std::make_unique<RegexObject>();
    twin->regexp_ = regexp_;
    twin->matches_ = matches_;
    twin->subject_ = subject_;
    return twin;
}

bool RegexObject::execute(const Text& pattern, const Text& subject,
                          std::optional<bool> case_sensitive, std::optional<bool> multiline,
                          std::optional<bool> global, std::optional<bool> quote_marker) {
    // Clearing both first makes a failed run read as no matches rather than as the previous run.
    regexp_.reset();
    matches_.reset();
    platform::regex::Flags flags;
    // With case_sensitive omitted, letters compare without regard to case.
    flags.ignore_case = !case_sensitive.value_or(false);
    flags.multiline = multiline.value_or(true);
    flags.global = global.value_or(true);
    const Text written = quote_marker.value_or(false)
                             ? platform::text::replace(pattern, kQuoteMarker, "\"")
                             : pattern;
    regexp_ = platform::regex::CompiledPattern::compile(written, flags);
    matches_ = regexp_->run(subject);
    subject_ = subject;
    return matches_ != nullptr;
}

Text RegexObject::pattern() const { return regexp_ ? regexp_->pattern() : Text(); }

Text RegexObject::replace(const Text& replacement) const {
    if (!regexp_ || !matches_) return {};
    return platform::regex::substitute(subject_, *matches_, replacement);
}

int RegexObject::match_count() const { return matches_ ? matches_->count() : 0; }

bool RegexObject::cut_short() const {
    return matches_ && matches_->cut_short();
}

Text RegexObject::match_text(int match_index, int* position) const {
    // Match numbers are 1-based; group 0 of a span is the whole match.
    if (!matches_ || match_index < 1) return cut(subject_, {}, position);
    return cut(subject_, matches_->span(match_index - 1, 0), position);
}

Text RegexObject::submatch_text(int match_index, int group_index, int* position) const {
    if (!matches_ || match_index < 1 || group_index < 1) return cut(subject_, {}, position);
    return cut(subject_, matches_->span(match_index - 1, group_index), position);
}

int RegexObject::submatch_count() const {
    // A pattern with groups still reports 0 groups when the run found no match.
    return matches_ && matches_->count() > 0 ? matches_->group_count() : 0;
}

}  // namespace webaccess
