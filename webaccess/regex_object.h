#pragma once
// The toolkit's regular-expression object: one engine run over a subject, read back by
// 1-based match and group numbers. Every engine failure reads as a run without matches.
//
// Positions are 0-based byte offsets into the subject: where the match or the group begins
// (also for an empty text that the match or group did match), and -1 when the match or group
// does not exist or the group took no part in the match.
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

// An object lives on the thread that made it: it holds one apartment count on that thread from
// initialize() until release().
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

    // Defaults: case_sensitive false, multiline true, global true, quote_marker false (true:
    // "#引号" in the pattern stands for a double quote). False when the pattern is refused or the
    // engine fails; the reads then give nothing. A run that hits a limit keeps its first matches
    // and is true: cut_short() tells it apart from a whole run.
    bool execute(const Text& pattern, const Text& subject, std::optional<bool> case_sensitive = {},
                 std::optional<bool> multiline = {}, std::optional<bool> global = {},
                 std::optional<bool> quote_marker = {});
    void no_op() {}
    Text pattern() const;
    // The stored subject with the last run's matches replaced ("$1", "$&", "$`", "$'", "$$");
    // empty text when there was no successful run.
    Text replace(const Text& replacement) const;
    int match_count() const;
    // True when the last run hit an engine limit before the end of the subject: the matches
    // read are only the first ones, not all of them.
    bool cut_short() const;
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
