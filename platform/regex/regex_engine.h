#pragma once
// Regular expressions over GBK texts, on PCRE2 in UTF mode.
//
// Syntax and behaviour follow the ECMAScript style: "." matches anything but a line feed,
// "[\s\S]" anything, a global run collects every match left to right without overlap and moves
// one character on after an empty match. Subjects are converted for the engine and every offset
// is mapped back, so match and group texts are cut from the subject's own bytes.
//
// A run that reaches one of the engine's limits (backtracking steps or memory at one start
// position, or a CPU-time budget for the whole run) ends there and keeps the matches found
// before it: those are exactly the first matches an unlimited engine would give, so a page whose
// tail defeats the pattern still yields its good items, and a pathological page costs bounded
// time, never a hang. Only what the run could not finish is missing, and cut_short() says so.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::regex {

struct Flags {
    bool ignore_case = false;
    bool multiline = false;  // "^" and "$" at every line start and end
    bool global = false;     // every match instead of the first
};

struct Limits {
    std::uint32_t match_limit = 10'000'000;   // backtracking steps per start position
    std::uint32_t heap_limit_kib = 32 * 1024;  // backtracking memory per start position
    std::uint32_t cpu_budget_ms = 2000;        // CPU time of the calling thread per run
};

// The matches of one run: byte offsets into the subject that was run.
class MatchSet {
public:
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool matched = false;  // false for a group that took no part in the match
    };

    int count() const { return count_; }
    int group_count() const { return groups_; }
    // True when a limit ended the run before the end of the subject.
    bool cut_short() const { return cut_short_; }
    // 0-based match and group numbers; group 0 is the whole match. Out of range: not matched.
    Span span(int match, int group) const;

private:
    friend class CompiledPattern;
    static constexpr std::uint32_t kUnset = 0xFFFFFFFF;

    int groups_ = 0;
    int count_ = 0;
    bool cut_short_ = false;
    std::vector<std::uint32_t> offsets_;  // (groups_ + 1) begin/end pairs per match
};

class CompiledPattern {
public:
    // Always returns an object; ok() tells whether the engine accepted the pattern.
    static std::shared_ptr<const CompiledPattern> compile(std::string_view pattern, Flags flags);

    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    bool ok() const { return code_ != nullptr; }
    const std::string& pattern() const { return pattern_; }
    Flags flags() const { return flags_; }
    int group_count() const { return groups_; }

    // Runs the pattern over a GBK subject; nullptr when the pattern was refused or the engine
    // failed for another reason than a limit.
    std::shared_ptr<const MatchSet> run(std::string_view subject, const Limits& limits = {}) const;

private:
    struct Code;
    CompiledPattern(std::string pattern, Flags flags);

    std::string pattern_;
    Flags flags_;
    int groups_ = 0;
    std::unique_ptr<Code> code_;
};

// The subject with every match replaced by `replacement`, in which "$1" to "$99", "$&" (the
// match), "$`" (the text before it), "$'" (the text after it) and "$$" (a dollar sign) are
// substituted; any other "$" stands for itself.
std::string substitute(std::string_view subject, const MatchSet& matches,
                       std::string_view replacement);

}  // namespace platform::regex
