#pragma once
// The toolkit's regular-expression object: one engine run over a subject, read back by
// 1-based match and group numbers. Every engine failure reads as a run without matches.
#include <memory>
#include <optional>

#include "webaccess/types.h"

namespace platform::regex {
class CompiledPattern;
class MatchSet;
}  // namespace platform::regex

namespace webaccess {

// Per-thread apartment count standing in for COM initialisation; balanced by every
// RegexObject and by convert_charset.
void init_com();
void uninit_com();
// Current nesting depth on the calling thread (for checks).
int com_depth();

class RegexObject {
public:
    RegexObject();  // runs initialize()
    ~RegexObject();  // runs destroy() when the user has not
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    void initialize();
    void release();
    void destroy();
    std::unique_ptr<RegexObject> copy() const;

    bool execute(const Text& pattern, const Text& subject, std::optional<bool> case_sensitive = {},
                 std::optional<bool> multiline = {}, std::optional<bool> global = {},
                 std::optional<bool> quote_marker = {});
    void no_op() {}
    Text pattern() const;
    Text replace(const Text& replacement) const;
    int match_count() const;
    Text match_text(int match_index, int* position = nullptr) const;
    Text submatch_text(int match_index, int group_index, int* position = nullptr) const;
    int submatch_count() const;

private:
    std::shared_ptr<const platform::regex::CompiledPattern> regexp_;
    std::shared_ptr<const platform::regex::MatchSet> matches_;
    Text subject_;
    bool com_held_ = false;
};

}  // namespace webaccess
