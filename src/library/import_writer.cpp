/*
 * Copies chosen sounds into role folders under numbered names and keeps a JSON record of them. A
 * run takes the lock, scans the numbers in use and reads the old record, then writes each accepted
 * sound to a staging file and renames it into place. The record is written once at the end, with
 * new entries after the old ones, also when a stop cuts the run short. Numbers and record are read
 * under the lock, so two runs that both add sounds take turns.
 */
#include "library/import_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "analysis/genre_suggestions.h"
#include "catalog/audio_file_reader.h"
#include "catalog/wav_writer.h"
#include "model/json_depth.h"
#include "platform/os/file_io.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_system.h"
#include "platform/os/folder_walk.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"
#include "rules/rules.h"
#include "rules/sample_name.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// Keys come out in byte order (the library's default object).
using ImportedJson = nlohmann::json;

constexpr int kImportedIndent = 2;
constexpr std::size_t kCopyChunkBytes = 64 * 1024;
// Free names tried for one sound (other writers may take numbers meanwhile).
constexpr int kNameAttempts = 10000;
constexpr unsigned kSoundFilePermissions = 0666;  // reduced by the umask like any saved file

using NumberTable = std::map<std::string, std::int64_t>;

// Stays at the largest value instead of overflowing, which a file name with a huge number could
// otherwise cause.
std::int64_t saturatingNext(std::int64_t n) { return n == std::numeric_limits<std::int64_t>::max() ? n : n + 1; }

// The next free number of every group that already has files anywhere in My Sounds. A stop ends
// the walk with what it found: the run then stops before its first sound.
NumberTable scanNumbers(const fs::path& mySounds, const Rules& rules) {
    NumberTable table;
    const WavGroups groups(rules.allGroups());
    const auto count = [&](const platform::WalkedFile& file) {
        const std::string name(file.name());
        const std::string group = groups.of(name);
        if (group.empty()) return true;
        // Skips the group and one separator: for group "Kick_DnB", "Kick_DnB_12.wav" gives 12 and
        // makes 13 the next number. The size test keeps substr within the name, and a name without
        // a number counts as 0.
        const std::int64_t number = name.size() > group.size() + 1 ? leadingInteger(name.substr(group.size() + 1)) : 0;
        const auto found = table.find(group);
        const std::int64_t current = found == table.end() ? kFirstImportNumber : found->second;
        // Files come in no useful order, so the highest next number seen so far is kept.
        table[group] = std::max(saturatingNext(number), current);
        return true;
    };
    platform::SkippedEntries skipped;
    try {
        platform::walkFolder(mySounds, count, skipped);
    } catch (const platform::JobStopped&) {
    }
    return table;
}

struct ImportedRecord {
    ImportedJson list = ImportedJson::array();
    bool setAside = false;  // a file is there that is no readable record; keep it before writing
};

// Tells three cases apart: no file gives an empty list, a readable array gives its entries, and
// anything else gives an empty list with the mark to keep the old file.
ImportedRecord readImported(const fs::path& file) {
    ImportedRecord record;
    std::error_code ec;
    // The link itself is examined, so a link that leads nowhere still counts as something present.
    if (!fs::exists(fs::symlink_status(file, ec))) return record;
    std::string text;
    // Size and nesting depth are tested before the parser sees the text.
    if (platform::readFileLimited(file, text, kImportedMaxBytes) && withinJsonDepth(text)) {
        // Parsing without exceptions gives a discarded value on bad input; it is no array, so it
        // falls through to the mark below.
        ImportedJson doc = ImportedJson::parse(text, nullptr, false);
        if (doc.is_array()) {
            record.list = std::move(doc);
            return record;
        }
    }
    record.setAside = true;
    return record;
}

// Moves an unreadable record file to the first free "imported.json.bad", ".bad.2", ...
bool setAside(const fs::path& file) {
    for (int n = 1; n <= kNameAttempts; ++n) {
        std::string name = kImportedSetAsideName;
        if (n > 1) name += "." + std::to_string(n);
        std::error_code ec;
        // The rename refuses to replace a file, so an earlier set-aside record survives and the
        // next number is tried.
        if (platform::renameNoReplace(file, file.parent_path() / name, ec)) return true;
        if (ec == std::errc::no_such_file_or_directory) return true;  // gone meanwhile: nothing to keep
        if (ec != std::errc::file_exists) return false;
    }
    return false;
}

std::string todayUtc() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    char text[16] = {};
    // The date takes 10 characters and a terminator. A failure gives empty text, and the import
    // goes on without a date.
    if (!gmtime_r(&now, &utc) || std::strftime(text, sizeof text, "%Y-%m-%d", &utc) == 0) return "";
    return text;
}

std::string systemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

// A name in the role folder that no scan takes for a sound: it begins with "." and is no WAV.
platform::FileTarget stagingFile(const platform::Folder& folder) {
    // The process id separates running programs and the counter separates calls within one, so
    // staging names do not collide.
    static std::atomic<unsigned> counter{0};
    return folder.file(".km-import-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
}

// The source's bytes unchanged into a new file at `staged`.
bool copyBytes(const fs::path& source, const platform::FileTarget& staged, std::string& reason) {
    platform::ReadOnlyFile in;
    // Cleared first, so that a value left by an earlier call is not reported as the cause. If it
    // is still 0 after a failed open, the path was no regular file.
    errno = 0;
    if (!in.open(source)) {
        reason = errno != 0 ? systemReason(errno) : "not a regular file";
        return false;
    }
    if (in.size() > kClassifyMaxFileBytes) {
        reason = "file over 64 MB";
        return false;
    }
    platform::OutputFile out;
    if (!out.createExclusive(staged, kSoundFilePermissions)) {
        reason = out.error().message();
        return false;
    }
    std::vector<char> chunk(kCopyChunkBytes);
    bool ok = true;
    // The last chunk may be shorter: 150000 bytes go as 65536, 65536 and 18928.
    for (std::uint64_t at = 0; ok && at < in.size(); at += chunk.size()) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), in.size() - at));
        // Asked before each chunk, so closing does not wait for a large file to finish.
        if (platform::jobStopRequested()) {
            reason = "stopped";
            ok = false;
        } else if (!in.readAt(at, chunk.data(), count)) {
            reason = "read failed";
            ok = false;
        } else if (!out.write(chunk.data(), count)) {
            reason = out.error().message();
            ok = false;
        }
    }
    // Data is synced and the file closed before the caller renames it, so a late write error shows
    // up while the file still has its staging name.
    if (ok && !(out.sync() && out.close())) {
        reason = out.error().message();
        ok = false;
    }
    if (!ok) {
        // Gives up the open output before its name is removed, so no partial file stays behind.
        out = platform::OutputFile();
        platform::removeFile(staged);
    }
    return ok;
}

// Any other readable format as a 24-bit stereo WAV at `staged`.
bool convertToWav(const fs::path& source, const platform::FileTarget& staged, std::string& reason) {
    const std::optional<std::uint64_t> size = platform::fileSize(source);
    // A size that cannot be read is not refused here; the reader then fails with its own reason.
    if (size && *size > kClassifyMaxFileBytes) {
        reason = "file over 64 MB";
        return false;
    }
    Sample sound;
    return readAudioFile(source, sound, reason) && writeWav24(staged, sound, reason);
}

// The staged file under the first free number of its group, from `number` on.
bool placeUnderFreeName(const platform::FileTarget& staged, const platform::Folder& folder, const std::string& group,
                        std::int64_t& number, fs::path& target, std::string& reason) {
    // The number is the caller's own and moves past names that turn out to be taken. On success it
    // holds the number used, so the caller still has to step on.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, number = saturatingNext(number)) {
        target = platform::pathFromUtf8(group + "_" + std::to_string(number) + ".wav");
        std::error_code ec;
        // Renaming without replacing both tests and takes the name in one step; a separate test
        // would leave a gap for another writer.
        if (platform::renameNoReplace(staged, folder.file(target), ec)) return true;
        // A taken name leads to the next number, while other errors would repeat and so end the
        // search.
        if (ec != std::errc::file_exists) {
            reason = ec.message();
            return false;
        }
    }
    reason = "no free file name";
    return false;
}

// The panel lets the user edit a record, so the group is checked against the rules again: it must
// belong to the record's category, which also decides the folder.
bool accepted(const SoundClassification& record, const Rules& rules) {
    return record.ok && record.chosen && !record.group.empty() && rules.categoryOfGroup(record.group) == record.category;
}

ImportedJson importedEntry(const SoundClassification& record, const std::string& file, const std::string& date) {
    ImportedJson entry = ImportedJson::object();
    entry["file"] = file;
    entry["original"] = record.fileName;
    entry["category"] = record.category;
    entry["group"] = record.group;
    entry["note"] = record.note;
    entry["bpm"] = static_cast<double>(record.bpm);
    entry["added"] = date;
    // The two optional keys are left out unless the user set the genres or the record was found by
    // "you".
    if (record.genresByUser) entry["genres"] = record.genres;
    if (record.foundBy == "you") entry["confirmed"] = true;
    return entry;
}

}  // namespace

// Reads an optional sign and digits after blanks and ignores the rest: " -12ab" gives -12 and "x"
// gives 0.
std::int64_t leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // The test runs before the multiplication, so the value sticks at the maximum without
        // overflowing. Negating that maximum still fits the type.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

int importSounds(std::vector<SoundClassification>& records, const fs::path& mySounds, const Rules& rules,
                 std::string& message) {
    std::error_code ec;
    fs::create_directories(mySounds, ec);
    // The folder test decides, not the error code, so a folder that already exists is accepted.
    if (!platform::isDirectory(mySounds)) {
        message = "Cannot create " + platform::pathToUtf8(mySounds);
        return 0;
    }

    // Without a sound to add nothing is written, so no turn is needed.
    const bool anyAccepted =
        std::any_of(records.begin(), records.end(), [&](const SoundClassification& r) { return accepted(r, rules); });
    // Taken before the scan and the reading of the record, and held until the function returns, so
    // that both still hold when the new record is written.
    std::optional<platform::FileLock> turn;
    if (anyAccepted) turn.emplace(mySounds / kImportLockName);
    NumberTable numbers = scanNumbers(mySounds, rules);
    const fs::path recordFile = mySounds / kImportedFileName;
    ImportedRecord imported = readImported(recordFile);
    const std::string date = todayUtc();

    int added = 0;
    int failed = 0;
    for (SoundClassification& record : records) {
        // Closing stops between two sounds; the ones added are still recorded below.
        if (platform::jobStopRequested()) break;
        if (!accepted(record, rules)) continue;
        // A group without files gets a new entry of 0, which the next line raises to the first
        // import number. The reference keeps the count going through the run.
        std::int64_t& number = numbers[record.group];
        number = std::max(number, kFirstImportNumber);
        // The role folder is never reached through a symbolic link planted in My Sounds.
        platform::Folder folder;
        std::string reason;
        fs::path target;
        bool ok = folder.openBelow(mySounds, platform::pathFromUtf8(roleDisplayName(record.category)), true, reason);
        if (ok) {
            const platform::FileTarget staged = stagingFile(folder);
            const std::string extension = lowerExtension(record.path);
            try {
                ok = extension == ".wav" || extension == ".wave" ? copyBytes(record.path, staged, reason)
                                                                 : convertToWav(record.path, staged, reason);
            } catch (const platform::JobStopped&) {
                platform::removeFile(staged);  // decoding stopped before anything was placed
                // Leaves the loop rather than the function, so the sounds already placed still
                // reach the record.
                break;
            }
            if (ok) {
                ok = placeUnderFreeName(staged, folder, record.group, number, target, reason);
                if (!ok) platform::removeFile(staged);
            }
        }
        if (!ok) {
            // A failed sound keeps its reason in its own record, and the run goes on with the next
            // one.
            record.problem = "copy failed: " + reason;
            ++failed;
            continue;
        }
        // If 5 was taken and the sound went to 6, the next one of the group starts at 7.
        number = saturatingNext(number);
        record.savedName = platform::pathToUtf8(target.filename());
        // Entered after the file has its final name, so the new entries describe sounds that were
        // placed.
        imported.list.push_back(importedEntry(record, record.savedName, date));
        ++added;
    }

    message = std::to_string(added) + (added == 1 ? " sound added" : " sounds added");
    if (failed > 0) message += ", " + std::to_string(failed) + " failed";
    if (added > 0) {
        // An unreadable old record must be moved away before the new one takes its name. If that
        // fails, the new record is not written: the old file stays, the sounds stay, and the
        // message says so.
        const bool kept = !imported.setAside || setAside(recordFile);
        // Bytes that are not valid UTF-8, such as from an odd file name, are replaced instead of
        // making the dump throw.
        const std::string text = imported.list.dump(kImportedIndent, ' ', false, ImportedJson::error_handler_t::replace);
        if (!kept || !platform::writeFileAtomically(recordFile, text)) message += "; imported.json could not be written";
    }
    return added;
}

}  // namespace km
