// Reading a JSON document of records as it streams, without a tree of the whole text: the files
// this program reads from disk ("links.json", "library-index.json") are an object with one list
// of small records and a few plain members. Each record reaches the caller alone, holding only the
// members it asked for, so reading costs the records kept, not the size of the text. Where a
// parsed document would take the last of two equal keys, so does this.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/os/file_io.h"

namespace km {

class JsonRecords : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;
    // Gets each element of the list: an object with the asked members (a nested value in a
    // member stands as null), or null for an element that is no object. False ends the read as
    // a failure.
    using Record = std::function<bool(json& record)>;

    // `list`: the member that holds the records; `members`: the member names a record keeps;
    // `plain`: the document's other members that are kept; `listStarts` runs when a list begins
    // (a later list of the same name replaces the first).
    JsonRecords(std::string list, std::vector<std::string> members, std::vector<std::string> plain,
                std::function<void()> listStarts, Record record);

    // The whole text, or the whole file read a block at a time. False for a text that is no
    // JSON, a document that is no object or nests deeper than kMaxJsonDepth (json_depth.h), or a
    // record refused. A job stop (job_stop.h) is checked after every record.
    bool read(std::string_view text);
    bool read(const platform::ReadOnlyFile& file);

    // After a read: whether the last member named `list` was an array.
    bool hasList() const { return listIsArray_; }
    // The document's kept plain members: values as they are, nested ones as null.
    const json& members() const { return top_; }

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t value, const string_t& text) override;
    bool string(string_t& value) override;
    bool binary(binary_t& value) override;
    bool start_object(std::size_t elements) override;
    bool end_object() override;
    bool start_array(std::size_t elements) override;
    bool end_array() override;
    bool key(string_t& name) override;
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) override;

private:
    bool value(json item);
    bool open(bool object);
    bool close();
    void keepMember(json item);
    void keepPlain(json item);

    std::string list_;
    std::vector<std::string> members_;
    std::vector<std::string> plain_;
    std::function<void()> listStarts_;
    Record record_;

    // Depth 1: the document's members; 2: the list's elements; 3: a record's members.
    int depth_ = 0;
    std::string key_;
    bool topIsObject_ = false;
    bool listIsArray_ = false;
    bool inList_ = false;
    bool inRecord_ = false;
    json top_ = json::object();
    json record_value_;
};

}  // namespace km
