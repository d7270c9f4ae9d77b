/*
 * Turns the parser's stream of events into single records handed to a callback, from a text in
 * memory or from a file read in blocks. depth_ counts the objects and arrays now open, and with
 * key_, inList_ and inRecord_ it decides what an event means. The event methods lead into value,
 * open and close, which keep a wanted member or hand over a finished element; a false from one of
 * them ends the parse. No read resets this state, so an instance serves one read.
 */
#include "catalog/json_records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "model/json_depth.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {

// A file's bytes as an input range for the parser, read a block at a time. A read error ends
// the range early, which the parser takes as a broken document.
class FileBytes {
public:
    explicit FileBytes(const platform::ReadOnlyFile& file) : file_(file) {}

    // Copies share the position kept in their FileBytes, so the range can be walked only once.
    // Making the first iterator already loads a block.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Iterator() = default;
        explicit Iterator(FileBytes* owner) : owner_(owner) { owner_->fill(); }
        const char& operator*() const { return owner_->block_[owner_->at_]; }
        Iterator& operator++() {
            if (++owner_->at_ == owner_->length_) owner_->fill();
            return *this;
        }
        // Equality only tells whether both sides are at the end, which is what a loop up to end()
        // needs; it does not compare positions.
        bool operator==(const Iterator& other) const { return atEnd() == other.atEnd(); }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        bool atEnd() const { return owner_ == nullptr || owner_->length_ == 0; }
        FileBytes* owner_ = nullptr;
    };

    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator(); }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // A file of 150000 bytes gives blocks of 65536, 65536 and 18928 bytes, then a length of 0,
    // which atEnd takes as the end.
    void fill() {
        at_ = 0;
        length_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, file_.size() - offset_));
        if (length_ > 0 && !file_.readAt(offset_, block_.data(), length_)) length_ = 0;
        offset_ += length_;
    }

    const platform::ReadOnlyFile& file_;
    std::array<char, kBlockBytes> block_{};
    std::uint64_t offset_ = 0;
    std::size_t at_ = 0;
    std::size_t length_ = 0;
};

}  // namespace

JsonRecords::JsonRecords(std::string list, std::vector<std::string> members, std::vector<std::string> plain,
                         std::function<void()> listStarts, Record record)
    : list_(std::move(list)), members_(std::move(members)), plain_(std::move(plain)),
      listStarts_(std::move(listStarts)), record_(std::move(record)) {}

bool JsonRecords::read(std::string_view text) {
    return json::sax_parse(text.begin(), text.end(), this) && topIsObject_;
}

bool JsonRecords::read(const platform::ReadOnlyFile& file) {
    auto bytes = std::make_unique<FileBytes>(file);  // its block is too large for a worker's stack
    return json::sax_parse(bytes->begin(), bytes->end(), this) && topIsObject_;
}

bool JsonRecords::null() { return value(json()); }
bool JsonRecords::boolean(bool v) { return value(json(v)); }
bool JsonRecords::number_integer(number_integer_t v) { return value(json(v)); }
bool JsonRecords::number_unsigned(number_unsigned_t v) { return value(json(v)); }
bool JsonRecords::number_float(number_float_t v, const string_t&) { return value(json(v)); }
// Copied, not moved: the parser keeps its buffer for the next text instead of growing a new one.
bool JsonRecords::string(string_t& v) { return value(json(v)); }
bool JsonRecords::binary(binary_t&) { return value(json()); }
bool JsonRecords::start_object(std::size_t) { return open(true); }
bool JsonRecords::start_array(std::size_t) { return open(false); }
bool JsonRecords::end_object() { return close(); }
bool JsonRecords::end_array() { return close(); }

bool JsonRecords::key(string_t& name) {
    key_ = std::move(name);
    return true;
}

bool JsonRecords::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

bool JsonRecords::value(json item) {
    if (depth_ == 0) return false;  // a document of one plain value is no object
    if (depth_ == 1) {
        // A later plain value under the list's name undoes an earlier array, so hasList follows
        // the last one.
        if (key_ == list_)
            listIsArray_ = false;
        else
            keepPlain(std::move(item));
    } else if (depth_ == 2 && inList_) {
        json none;  // an element that is no object
        if (!record_(none)) return false;
        platform::throwIfJobStopped();
    } else if (depth_ == 3 && inRecord_) {
        // Deeper values match no branch and are dropped; their place was already filled with null
        // when open saw the nested value begin.
        keepMember(std::move(item));
    }
    return true;
}

bool JsonRecords::open(bool object) {
    if (++depth_ > kMaxJsonDepth) return false;  // as deep as the other readers of outside text take
    if (depth_ == 1) {
        topIsObject_ = object;
        return object;
    }
    if (depth_ == 2) {
        if (key_ == list_) {
            listIsArray_ = inList_ = !object;
            if (inList_ && listStarts_) listStarts_();
        } else {
            // The null is stored at the opening, while key_ still names this member; keys inside
            // the nested value overwrite it before the closing.
            keepPlain(json());
        }
    } else if (depth_ == 3 && inList_ && object) {
        record_value_ = json::object();
        inRecord_ = true;
    } else if (depth_ == 4 && inRecord_) {
        keepMember(json());
    }
    return true;
}

bool JsonRecords::close() {
    // depth_ still counts the element being closed, so 3 means an element of the list. Its members
    // are complete only now, which is why objects are handed over here and plain elements in
    // value.
    if (depth_ == 3 && inList_) {
        json done;  // an element that is no object stays null
        if (inRecord_) done = std::move(record_value_);
        inRecord_ = false;
        if (!record_(done)) return false;
        platform::throwIfJobStopped();
    }
    if (depth_ == 2) inList_ = false;
    --depth_;
    return true;
}

void JsonRecords::keepPlain(json item) {
    if (std::find(plain_.begin(), plain_.end(), key_) != plain_.end()) top_[key_] = std::move(item);
}

// Assigning by key lets the last of two equal members win, even when it is the null of a nested
// value.
void JsonRecords::keepMember(json item) {
    if (std::find(members_.begin(), members_.end(), key_) != members_.end()) record_value_[key_] = std::move(item);
}

}  // namespace km
