/*
 * Builds the result of replacing matches in a subject, from the MatchSet of a run over that same
 * subject. Matches are taken in order: the subject bytes between them are copied unchanged, and
 * each match is replaced by the expanded replacement. The replacement is scanned byte by byte, and
 * read_group resolves numbered references against the run's group count.
 */
#include "platform/regex/regex_engine.h"

namespace platform::regex {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a "$n" or "$nn" group reference at `text[i]` (just after the dollar sign). Two digits
// name a group when that group exists, else the first digit alone does; "$0" is no reference.
bool read_group(std::string_view text, std::size_t i, int groups, int& group, std::size_t& used) {
    // With 12 groups "$12" names group 12; with 5 groups it names group 1, followed by a literal
    // "2".
    if (i >= text.size() || !is_digit(text[i])) return false;
    const int first = text[i] - '0';
    if (i + 1 < text.size() && is_digit(text[i + 1])) {
        const int both = first * 10 + (text[i + 1] - '0');
        if (both >= 1 && both <= groups) {
            group = both;
            used = 2;
            return true;
        }
    }
    if (first >= 1 && first <= groups) {
        group = first;
        used = 1;
        return true;
    }
    return false;
}

}  // namespace

std::string substitute(std::string_view subject, const MatchSet& matches,
                       std::string_view replacement) {
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    for (int m = 0; m < matches.count(); ++m) {
        const auto whole = matches.span(m, 0);
        // A match beginning inside text already replaced is skipped, so the output never repeats
        // or reorders subject bytes.
        if (!whole.matched || whole.begin < copied) continue;
        out.append(subject.substr(copied, whole.begin - copied));
        std::size_t i = 0;
        while (i < replacement.size()) {
            const auto b = static_cast<unsigned char>(replacement[i]);
            if (b >= 0x80) {  // a two-byte character: its trail byte is never a "$"
                // A lead byte that ends the replacement is copied alone.
                const std::size_t n = i + 1 < replacement.size() ? 2 : 1;
                out.append(replacement.substr(i, n));
                i += n;
                continue;
            }
            if (b != '$' || i + 1 >= replacement.size()) {
                out += static_cast<char>(b);
                ++i;
                continue;
            }
            const char next = replacement[i + 1];
            int group = 0;
            std::size_t used = 0;
            if (next == '$') {
                out += '$';
                i += 2;
            } else if (next == '&') {
                out.append(subject.substr(whole.begin, whole.end - whole.begin));
                i += 2;
            } else if (next == '`') {
                // "$`" and "$'" take their text from the original subject, not from the output
                // built so far.
                out.append(subject.substr(0, whole.begin));
                i += 2;
            } else if (next == '\'') {
                out.append(subject.substr(whole.end));
                i += 2;
            } else if (read_group(replacement, i + 1, matches.group_count(), group, used)) {
                const auto span = matches.span(m, group);
                // A group that took no part in the match adds nothing.
                if (span.matched) out.append(subject.substr(span.begin, span.end - span.begin));
                i += 1 + used;
            } else {
                out += '$';
                ++i;
            }
        }
        copied = whole.end;
    }
    // The tail after the last match, or the whole subject when there are no matches.
    out.append(subject.substr(copied));
    return out;
}

}  // namespace platform::regex
