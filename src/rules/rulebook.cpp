/*
 * Turns the rulebook's JSON text into a `Rules` value and keeps one process-wide copy of it. A
 * request through `rules()` reaches `RulesOnce::load`, which fetches the text, hands it to
 * `parseRulebook` and publishes the result for later callers. A fault in the text does not reach
 * the caller as an exception: it is kept as a message beside default rules, so `get` and `error`
 * describe the same read. The mutex guards the first read, and an atomic pointer serves the calls
 * after it.
 */
#include "rules/rulebook.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/kept_past_exit.h"
#include "rules/embedded_rules.h"
#include "rules/json_read.h"
#include "rules/library3.h"

namespace km {

namespace {

// A missing "inventory" or "groups" reads as null, and iterating null yields nothing, so the table
// just stays empty. A category without groups gets no entry either, because entries are created by
// the inner assignment.
void readInventory(const Json& root, Rules& rules) {
    for (const auto& [category, object] : memberOrNull(root, "inventory").items()) {
        for (const auto& [group, count] : memberOrNull(object, "groups").items()) {
            rules.inventory[category][group] = toInt32(count);
        }
    }
}

void readScanRules(const Json& root, Rules& rules) {
    const Json* scan = findMember(root, "scan_rules");
    if (!scan || !scan->is_object()) return;
    const auto readTextMap = [&](const char* key, std::map<std::string, std::string>& into) {
        if (const Json* table = findMember(*scan, key)) {
            for (const auto& [name, value] : table->items()) into[name] = toText(value);
        }
    };
    readTextMap("group_folders", rules.groupFolders);
    readTextMap("folder_banks", rules.folderBanks);
    readTextMap("name_aliases", rules.nameAliases);
    if (const Json* ignored = findMember(*scan, "ignored_folders")) {
        for (const Json& folder : *ignored) rules.ignoredFolders.push_back(toText(folder));
    }
}

void readRhythmFamilies(const Json& root, Rules& rules) {
    const Json& families = memberOrNull(memberOrNull(root, "pattern_engine"), "percussion_rhythm_families");
    for (const auto& [name, object] : families.items()) {
        RhythmFamily family;
        for (const Json& step : memberOrNull(object, "steps")) family.steps.push_back(toZeroBasedStep(step));
        for (const Json& velocity : memberOrNull(object, "velocity_pattern")) family.velocities.push_back(toInt32(velocity));
        family.role = textOr(object, "role", "");
        rules.rhythmFamilies[name] = std::move(family);
    }
}

Rules readRulebook(const std::string& text) {
    Rules rules;
    // The `true` makes a syntax error throw, which `parseRulebook` turns into its message; the
    // `false` means comments inside the JSON count as syntax errors.
    const Json root = Json::parse(text, nullptr, true, false);
    rules.schemaVersion = textOr(root, "schema_version", "");
    rules.inventoryExpectedTotal = int32Or(root, "inventory_expected_total", 0);
    readInventory(root, rules);
    rules.libraryVersion = int32Or(root, "library_version", 1);
    readScanRules(root, rules);
    if (const Json* legacy = findMember(root, "legacy_ids")) {
        for (const auto& [oldId, newId] : legacy->items()) rules.legacyIds[oldId] = toText(newId);
    }
    readRhythmFamilies(root, rules);
    for (const auto& [key, object] : memberOrNull(root, "styles").items()) {
        Style style = parseStyle(key, object);
        // `styles` is sorted by key, so the order in which the styles were read survives only in
        // this list; `Rules::families` depends on it.
        rules.styleOrder.push_back(key);
        rules.styles[key] = std::move(style);
    }
    // This step stays last because the variant's parser is also given the base rules, which are
    // filled in by now.
    if (const Json* library3 = findMember(root, "library3"); library3 && library3->is_object()) {
        Rules variant;
        parseLibrary3AndPacks(variant, rules, *library3, root);
        rules.library3 = std::make_shared<const Rules>(std::move(variant));
    }
    return rules;
}

std::string embeddedRulebookText() {
    // The size is passed explicitly, so the embedded bytes need no terminating zero.
    return std::string(reinterpret_cast<const char*>(embedded::rulesJson), embedded::rulesJsonSize);
}

// The function-local static is built on first call, once even when threads race. `rules()`,
// `rulesError()` and `keepRulesPastExit()` all come through here and so share one holder.
KeptPastExit<RulesOnce>& processRulesHeld() {
    static KeptPastExit<RulesOnce> once(embeddedRulebookText);
    return once;
}

RulesOnce& processRules() { return *processRulesHeld(); }

// Set while this thread reads a rulebook inside `RulesOnce`, so that a request for the same
// rules from inside the read fails plainly instead of deadlocking.
thread_local const RulesOnce* readingOnThisThread = nullptr;

}  // namespace

Rules parseRulebook(const std::string& text, std::string* error) {
    try {
        return readRulebook(text);
    } catch (const std::exception& e) {
        if (error) *error = std::string("rules.json: ") + e.what();
        // Whatever was read before the fault is dropped: callers get default rules, not
        // half-filled ones.
        return Rules();
    }
}

RulesOnce::RulesOnce(std::function<std::string()> text) : text_(std::move(text)) {}

const RulesOnce::Loaded& RulesOnce::load() {
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished rules behind it, without taking the lock.
    if (const Loaded* ready = ready_.load(std::memory_order_acquire)) return *ready;
    // This must come before the lock, since this thread already holds the mutex during its own
    // read. When thrown from inside `parseRulebook`, the exception is caught there and becomes the
    // stored error text.
    if (readingOnThisThread == this) throw std::logic_error("rules requested while the rulebook is being read");
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested again under the lock: threads that waited here while another one read find the work
    // done.
    if (!loaded_) {
        readingOnThisThread = this;
        // Clears the mark on every way out. If the text source throws, `loaded_` is still null, so
        // a later call tries the read again.
        struct Reset {
            ~Reset() { readingOnThisThread = nullptr; }
        } reset;
        auto loaded = std::make_unique<Loaded>();
        const std::string text = text_();
        reads_.fetch_add(1);
        loaded->rules = parseRulebook(text, &loaded->error);
        loaded_ = std::move(loaded);
        // Published only after `loaded_` owns the finished object, which is not replaced
        // afterwards, so the references handed out stay valid as long as this `RulesOnce`.
        ready_.store(loaded_.get(), std::memory_order_release);
    }
    return *loaded_;
}

const Rules& RulesOnce::get() { return load().rules; }

const std::string& RulesOnce::error() { return load().error; }

const Rules& rules() {
    RulesOnce& once = processRules();
    static const bool logged = [&once] {
        // A faulty embedded rulebook leaves empty rules; say why once, the editor shows it too.
        if (!once.error().empty()) std::fprintf(stderr, "%s\n", once.error().c_str());
        return true;
    }();
    (void)logged;
    return once.get();
}

void keepRulesPastExit() { processRulesHeld().keep(); }

const std::string& rulesError() {
    // Going through `rules()` first means a fault is also printed to stderr when the error is the
    // first thing asked for.
    rules();
    return processRules().error();
}

}  // namespace km
