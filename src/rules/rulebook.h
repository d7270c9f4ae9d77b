// Reading the genre rulebook and the process-wide rules.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "rules/rules.h"

namespace km {

// Reads a whole rulebook text. Never throws a standard exception: a faulty text gives default,
// empty rules and, when `error` is given, "rules.json: " + the reason in *error. A good read
// leaves *error as it was.
Rules parseRulebook(const std::string& text, std::string* error = nullptr);

// The process-wide rules, read from the embedded rulebook on first use by whichever thread asks
// first; read-only afterwards, so any thread may use them without a lock.
const Rules& rules();
// Why the embedded rulebook did not read ("rules.json: ..."), or empty when it read cleanly.
// Reading the rules first if that has not happened yet.
const std::string& rulesError();
// A worker left running may still read the rules while the process exits: they are not freed then.
void keepRulesPastExit();

// Rules read once from a text source, however many threads ask at once. `km::rules()` keeps one
// over the embedded text; tests use their own.
class RulesOnce {
public:
    explicit RulesOnce(std::function<std::string()> text);
    RulesOnce(const RulesOnce&) = delete;
    RulesOnce& operator=(const RulesOnce&) = delete;

    const Rules& get();
    const std::string& error();  // after the read: empty, or "rules.json: " + the reason
    int reads() const { return reads_.load(); }

private:
    struct Loaded {
        Rules rules;
        std::string error;
    };
    const Loaded& load();

    std::function<std::string()> text_;
    std::mutex mutex_;
    std::unique_ptr<Loaded> loaded_;
    std::atomic<const Loaded*> ready_{nullptr};
    std::atomic<int> reads_{0};
};

}  // namespace km
