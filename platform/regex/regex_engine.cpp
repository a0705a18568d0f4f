#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex/regex_engine.h"

#include <pcre2.h>

#include <ctime>

#include "platform/regex/subject_map.h"

namespace platform::regex {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using CodePtr = std::unique_ptr<pcre2_code, Deleter<pcre2_code, pcre2_code_free>>;
using CompileContextPtr =
    std::unique_ptr<pcre2_compile_context, Deleter<pcre2_compile_context, pcre2_compile_context_free>>;
using MatchContextPtr =
    std::unique_ptr<pcre2_match_context, Deleter<pcre2_match_context, pcre2_match_context_free>>;
using MatchDataPtr =
    std::unique_ptr<pcre2_match_data, Deleter<pcre2_match_data, pcre2_match_data_free>>;
using JitStackPtr =
    std::unique_ptr<pcre2_jit_stack, Deleter<pcre2_jit_stack, pcre2_jit_stack_free>>;

long long thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The CPU-time budget of one run, checked at match attempts (a callout at the start of the
// pattern runs once per start position) and between matches. Reading the thread's CPU clock is
// a system call, while the monotonic clock is cheap; since a thread's CPU time never runs ahead
// of the time on the wall, the CPU clock is read only once the wall time since the last reading
// could have used up what is left of the budget.
class Budget {
public:
    explicit Budget(std::uint32_t budget_ms)
        : cpu_deadline_ns_(thread_cpu_ns() + static_cast<long long>(budget_ms) * 1'000'000),
          next_look_ns_(monotonic_ns() + static_cast<long long>(budget_ms) * 1'000'000) {}

    bool exceeded() {
        const long long now = monotonic_ns();
        if (now < next_look_ns_) return false;
        const long long left = cpu_deadline_ns_ - thread_cpu_ns();
        if (left <= 0) return true;
        next_look_ns_ = now + left;
        return false;
    }

    unsigned attempts = 0;

private:
    long long cpu_deadline_ns_;
    long long next_look_ns_;
};

int on_attempt(pcre2_callout_block*, void* data) {
    auto* budget = static_cast<Budget*>(data);
    // Each attempt is itself bounded by the match limit; a look every few attempts is enough.
    if ((++budget->attempts & 3u) != 0) return 0;
    return budget->exceeded() ? PCRE2_ERROR_CALLOUT : 0;
}

// The engine's ways of saying "too much work": the step, depth and memory limits of one start
// position, the JIT stack, and the callout that reports the run's CPU budget as spent.
bool is_limit(int rc) {
    switch (rc) {
        case PCRE2_ERROR_MATCHLIMIT:
        case PCRE2_ERROR_DEPTHLIMIT:
        case PCRE2_ERROR_HEAPLIMIT:
        case PCRE2_ERROR_NOMEMORY:
        case PCRE2_ERROR_JIT_STACKLIMIT:
        case PCRE2_ERROR_CALLOUT:
            return true;
        default:
            return false;
    }
}

CodePtr compile_utf8(const std::string& pattern, std::uint32_t options) {
    CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) return nullptr;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    return CodePtr(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 options, &error, &error_offset, context.get()));
}

std::uint32_t capture_count(const pcre2_code* code) {
    std::uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

struct CompiledPattern::Code {
    CodePtr code;
    bool jit = false;
};

CompiledPattern::CompiledPattern(std::string pattern, Flags flags)
    : pattern_(std::move(pattern)), flags_(flags) {}

CompiledPattern::~CompiledPattern() = default;

std::shared_ptr<const CompiledPattern> CompiledPattern::compile(std::string_view pattern,
                                                                Flags flags) {
    std::shared_ptr<CompiledPattern> result(new CompiledPattern(std::string(pattern), flags));
    Utf8Text utf8;
    if (!gbk_to_engine_utf8(pattern, utf8)) return result;
    const std::string utf8_pattern(utf8.bytes.get(), utf8.size);

    std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                            PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                            PCRE2_NEVER_BACKSLASH_C;
    if (flags.ignore_case) options |= PCRE2_CASELESS;
    if (flags.multiline) options |= PCRE2_MULTILINE;

    CodePtr raw = compile_utf8(utf8_pattern, options);
    if (!raw) return result;
    const std::uint32_t groups = capture_count(raw.get());

    // The same pattern behind a callout, so the CPU budget is checked at every start position.
    // A valid pattern keeps its meaning inside the group; the capture count is checked all the
    // same. Patterns that open with "(*...)" items (which must stay first) run without it, under
    // the other limits only.
    CodePtr guarded;
    if (utf8_pattern.compare(0, 2, "(*") != 0) {
        guarded = compile_utf8("(?C1)(?:" + utf8_pattern + ")", options);
    }
    auto code = std::make_unique<Code>();
    code->code = guarded && capture_count(guarded.get()) == groups ? std::move(guarded)
                                                                    : std::move(raw);
    code->jit = pcre2_jit_compile(code->code.get(), PCRE2_JIT_COMPLETE) == 0;
    result->groups_ = static_cast<int>(groups);
    result->code_ = std::move(code);
    return result;
}

std::shared_ptr<const MatchSet> CompiledPattern::run(std::string_view subject,
                                                     const Limits& limits) const {
    if (!code_) return nullptr;
    Utf8Text utf8_subject;
    if (!gbk_to_engine_utf8(subject, utf8_subject)) return nullptr;

    MatchDataPtr data(pcre2_match_data_create_from_pattern(code_->code.get(), nullptr));
    MatchContextPtr context(pcre2_match_context_create(nullptr));
    if (!data || !context) return nullptr;
    pcre2_set_match_limit(context.get(), limits.match_limit);
    pcre2_set_depth_limit(context.get(), limits.match_limit);
    pcre2_set_heap_limit(context.get(), limits.heap_limit_kib);
    Budget budget(limits.cpu_budget_ms);
    pcre2_set_callout(context.get(), on_attempt, &budget);
    JitStackPtr jit_stack;
    if (code_->jit) {
        jit_stack.reset(pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr));
        if (jit_stack) pcre2_jit_stack_assign(context.get(), nullptr, jit_stack.get());
    }

    auto matches = std::make_shared<MatchSet>();
    matches->groups_ = groups_;
    const auto pairs = static_cast<std::size_t>(groups_) + 1;
    const auto* utf8 = reinterpret_cast<PCRE2_SPTR>(utf8_subject.bytes.get());
    const std::size_t length = utf8_subject.size;
    std::size_t start = 0;

    while (start <= length) {
        const int rc = pcre2_match(code_->code.get(), utf8, length, start, PCRE2_NO_UTF_CHECK,
                                   data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc <= 0) {
            if (!is_limit(rc)) return nullptr;
            matches->cut_short_ = true;
            break;
        }

        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        for (std::size_t g = 0; g < pairs; ++g) {
            const PCRE2_SIZE b = ov[2 * g];
            const PCRE2_SIZE e = ov[2 * g + 1];
            const bool set = g < static_cast<std::size_t>(rc) && b != PCRE2_UNSET && b <= e &&
                             e <= length;
            matches->offsets_.push_back(set ? static_cast<std::uint32_t>(b) : MatchSet::kUnset);
            matches->offsets_.push_back(set ? static_cast<std::uint32_t>(e) : MatchSet::kUnset);
        }
        ++matches->count_;
        if (!flags_.global) break;
        if ((matches->count_ & 63) == 0 && budget.exceeded()) {
            matches->cut_short_ = true;
            break;
        }

        const std::size_t match_begin = ov[0];
        const std::size_t match_end = ov[1];
        if (match_end > match_begin && match_end > start) {
            start = match_end;
        } else {
            // An empty match: the next search starts one character further on.
            const std::size_t from = match_end > start ? match_end : start;
            if (from >= length) break;
            start = from + utf8_length(static_cast<unsigned char>(utf8_subject.bytes[from]));
        }
    }
    engine_to_gbk_offsets(subject, matches->offsets_, MatchSet::kUnset);
    return matches;
}

MatchSet::Span MatchSet::span(int match, int group) const {
    if (match < 0 || match >= count_ || group < 0 || group > groups_) return {};
    const std::size_t at = (static_cast<std::size_t>(match) * (static_cast<std::size_t>(groups_) + 1) +
                            static_cast<std::size_t>(group)) * 2;
    if (offsets_[at] == kUnset) return {};
    return {offsets_[at], offsets_[at + 1], true};
}

}  // namespace platform::regex
