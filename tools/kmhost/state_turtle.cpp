#include "state_turtle.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include <lv2/state/state.h>
#include <serd/serd.h>

namespace kmhost {

namespace {

// How deep the text nests blank nodes ("[ ... ]") and collections ("( ... )"), told from its bytes as
// they come, before the reader has them: strings, IRIs and comments are passed over as the reader
// passes them, and where the reader would stop at a fault the count goes on as plain text. A count
// this could be fooled into keeping low still cannot take the reader deep: it goes a level down
// only after handing over a statement, and the statements are bounded (TurtleBounds).
class TurtleNesting {
public:
    // False once the text nests deeper than kMostStateNesting.
    bool take(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (!step(static_cast<unsigned char>(bytes[i])))
                return false;
        return true;
    }

private:
    enum class In {
        Text,
        TextEscape,   // a name's escaped character
        Iri,
        Comment,
        Opened,       // one quote: a string, or two more
        OpenedTwice,  // an empty string, or a long one's third quote
        Short,
        ShortEscape,
        Long,
        LongEscape,
        LongQuote,    // the reader takes the byte after a quote as it is
        LongQuotes,
    };

    bool step(unsigned char c)
    {
        for (;;) {
            switch (in_) {
            case In::Text:
                return text(c);
            case In::TextEscape:
                in_ = In::Text;
                return c == '[' || c == '(' ? open() : true;
            case In::Iri:
                if (c == '>' || endsIri(c))
                    in_ = In::Text;
                return true;
            case In::Comment:
                if (c == '\n' || c == '\r' || c == '\0')
                    in_ = In::Text;
                return true;
            case In::Opened:
                if (c == quote_) {
                    in_ = In::OpenedTwice;
                    return true;
                }
                in_ = In::Short;
                continue;
            case In::OpenedTwice:
                if (c == quote_) {
                    in_ = In::Long;
                    return true;
                }
                in_ = In::Text;
                continue;
            case In::Short:
                if (c == '\\')
                    in_ = In::ShortEscape;
                else if (c == quote_)
                    in_ = In::Text;
                else if (c == '\n' || c == '\r') {
                    in_ = In::Text;  // the reader's fault: the string ends before the line end
                    continue;
                }
                return true;
            case In::ShortEscape:
            case In::LongEscape:
                if (std::strchr("tbnrf\\\"'uU", c) != nullptr && c != '\0') {
                    in_ = in_ == In::ShortEscape ? In::Short : In::Long;
                    return true;
                }
                in_ = In::Text;  // the reader's fault: the string ends at the escape
                continue;
            case In::Long:
                if (c == '\\')
                    in_ = In::LongEscape;
                else if (c == quote_)
                    in_ = In::LongQuote;
                return true;
            case In::LongQuote:
                in_ = c == quote_ ? In::LongQuotes : In::Long;
                return true;
            case In::LongQuotes:
                if (c == quote_) {
                    in_ = In::Text;
                    return true;
                }
                in_ = In::Long;
                continue;
            }
        }
    }

    bool text(unsigned char c)
    {
        switch (c) {
        case '\\':
            in_ = In::TextEscape;
            return true;
        case '<':
            in_ = In::Iri;
            return true;
        case '#':
            in_ = In::Comment;
            return true;
        case '"':
        case '\'':
            quote_ = c;
            in_ = In::Opened;
            return true;
        case '[':
        case '(':
            return open();
        case ']':
        case ')':
            if (depth_ > 0)
                --depth_;
            return true;
        default:
            return true;
        }
    }

    bool open() { return ++depth_ <= kMostStateNesting; }

    // The characters at which the reader ends an IRI as a fault (after taking them).
    static bool endsIri(unsigned char c) { return c <= 0x20 || std::strchr("\"<^`{|}", c) != nullptr; }

    In in_ = In::Text;
    unsigned char quote_ = 0;
    std::uint64_t depth_ = 0;
};

// The strict pre-pass's watch over the file's nesting, its declarations and statements, and the
// names as lilv will expand them.
class TurtleBounds {
public:
    explicit TurtleBounds(const SerdNode& base) : env_(serd_env_new(&base)) {}
    ~TurtleBounds() { serd_env_free(env_); }
    TurtleBounds(const TurtleBounds&) = delete;
    TurtleBounds& operator=(const TurtleBounds&) = delete;

    const std::string& refused() const { return refused_; }

    // The file's next bytes, before the reader has them: false once they nest too deep.
    bool scanned(const char* bytes, std::size_t count)
    {
        if (!refused_.empty())
            return false;
        if (nesting_.take(bytes, count))
            return true;
        refused_ = "nests blank nodes and collections more than " + std::to_string(kMostStateNesting) +
                   " levels deep, more than any state does";
        return false;
    }

    // The reader goes on past what these two return: the caller stops between two chunks.
    static SerdStatus onBase(void* handle, const SerdNode* uri)
    {
        auto& self = *static_cast<TurtleBounds*>(handle);
        if (self.declared() && self.fits(uri->n_bytes)) {
            serd_env_set_base_uri(self.env_, uri);
            self.fits(serd_env_get_base_uri(self.env_, nullptr)->n_bytes);
        }
        return SERD_SUCCESS;
    }
    static SerdStatus onPrefix(void* handle, const SerdNode* name, const SerdNode* uri)
    {
        auto& self = *static_cast<TurtleBounds*>(handle);
        if (self.declared() && self.grows(*uri))
            serd_env_set_prefix(self.env_, name, uri);
        return SERD_SUCCESS;
    }
    // Every statement after a refusal fails too: the reader goes no level deeper than one it has
    // handed a statement for.
    static SerdStatus onStatement(void* handle, SerdStatementFlags, const SerdNode* graph, const SerdNode* subject,
                                  const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                                  const SerdNode*)
    {
        auto& self = *static_cast<TurtleBounds*>(handle);
        if (!self.refused_.empty())
            return SERD_ERR_BAD_SYNTAX;
        for (const SerdNode* node : {graph, subject, predicate, object, datatype})
            if (node != nullptr && !self.grows(*node))
                return SERD_ERR_BAD_SYNTAX;
        return self.counted(*subject, *predicate, *object) ? SERD_SUCCESS : SERD_ERR_BAD_SYNTAX;
    }

private:
    bool declared()
    {
        if (!refused_.empty())
            return false;
        if (++declarations_ <= kMostStateDeclarations)
            return true;
        refused_ = "declares more than " + std::to_string(kMostStateDeclarations) +
                   " prefixes and bases, more than any state holds";
        return false;
    }
    bool fits(std::size_t bytes)
    {
        if (bytes <= kMostStateNameBytes)
            return true;
        refused_ = "names an IRI longer than any a state holds (" + std::to_string(kMostStateNameBytes) + " bytes)";
        return false;
    }
    // A name as the reader will hold it: its length in full, and what that adds to the file. A
    // literal or a blank node is held as it stands in the file.
    bool grows(const SerdNode& node)
    {
        if (node.type != SERD_URI && node.type != SERD_CURIE)
            return true;
        std::size_t full = node.n_bytes;
        if (node.type == SERD_CURIE) {
            SerdChunk prefix{}, suffix{};
            if (serd_env_expand(env_, &node, &prefix, &suffix) == SERD_SUCCESS)
                full = prefix.len + suffix.len;
        } else if (node.type == SERD_URI && !serd_uri_string_has_scheme(node.buf)) {
            SerdURI base, reference, resolved;
            serd_env_get_base_uri(env_, &base);
            serd_uri_parse(node.buf, &reference);
            serd_uri_resolve(&reference, &base, &resolved);
            full = 0;
            serd_uri_serialise(&resolved, &TurtleBounds::count, &full);
        }
        if (!fits(full))
            return false;
        expansion_ += full > node.n_bytes ? full - node.n_bytes : 0;
        if (expansion_ <= kMostStateExpansionBytes)
            return true;
        refused_ = "names more than any state does: in full they would take " +
                   std::to_string(kMostStateExpansionBytes) + " bytes more than the file";
        return false;
    }
    // The statement among the file's, and among its state's properties when its subject is a
    // plug-in state (the object of a state:state statement).
    bool counted(const SerdNode& subject, const SerdNode& predicate, const SerdNode& object)
    {
        if (++statements_ > kMostStateStatements) {
            refused_ = "holds more than " + std::to_string(kMostStateStatements) + " statements, more than any state does";
            return false;
        }
        if (object.type == SERD_BLANK && namesState(predicate))
            states_.insert(text(object));
        if (subject.type == SERD_BLANK && states_.count(text(subject)) != 0 && ++properties_ > kMostStateProperties) {
            refused_ = "gives a plug-in state more than " + std::to_string(kMostStateProperties) +
                       " properties, more than any state holds";
            return false;
        }
        return true;
    }
    bool namesState(const SerdNode& predicate) const
    {
        SerdNode full = serd_env_expand_node(env_, &predicate);
        const bool state = full.buf != nullptr && std::strcmp(reinterpret_cast<const char*>(full.buf), LV2_STATE__state) == 0;
        serd_node_free(&full);
        return state;
    }
    static std::string text(const SerdNode& node) { return {reinterpret_cast<const char*>(node.buf), node.n_bytes}; }
    static std::size_t count(const void*, std::size_t bytes, void* total)
    {
        *static_cast<std::size_t*>(total) += bytes;
        return bytes;
    }

    SerdEnv* env_;
    TurtleNesting nesting_;
    std::uint64_t declarations_ = 0;
    std::uint64_t expansion_ = 0;
    std::uint64_t statements_ = 0;
    std::uint64_t properties_ = 0;
    std::set<std::string> states_;  // the blank nodes that are plug-in states
    std::string refused_;
};

// The file as the reader reads it, a page at a time, each page scanned before the reader has it; a
// refusal ends the file there.
struct ScannedFile {
    std::FILE* file;
    TurtleBounds& bounds;

    static std::size_t read(void* buffer, std::size_t size, std::size_t count, void* stream)
    {
        auto& self = *static_cast<ScannedFile*>(stream);
        const std::size_t got = std::fread(buffer, size, count, self.file);
        return self.bounds.scanned(static_cast<const char*>(buffer), got * size) ? got : 0;
    }
    static int error(void* stream) { return std::ferror(static_cast<ScannedFile*>(stream)->file); }
};

}  // namespace

// The names are watched as lilv's reader would expand them (TurtleBounds), from the same base lilv
// reads the file with, its own URI. A fault the reader reports and reads past (inside a blank node
// it does) makes the file not whole too.
bool wholeTurtleFile(const std::filesystem::path& file, std::string& message)
{
    SerdNode base = serd_node_new_file_uri(reinterpret_cast<const std::uint8_t*>(file.c_str()), nullptr, nullptr, true);
    TurtleBounds bounds(base);
    serd_node_free(&base);
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
        message = "cannot read the state file " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    SerdReader* reader = serd_reader_new(SERD_TURTLE, &bounds, nullptr, &TurtleBounds::onBase, &TurtleBounds::onPrefix,
                                         &TurtleBounds::onStatement, nullptr);
    serd_reader_set_strict(reader, true);
    struct Report {
        std::string text;
    } report;
    serd_reader_set_error_sink(
        reader,
        [](void* handle, const SerdError* error) {
            auto* out = static_cast<Report*>(handle);
            if (out->text.empty()) {
                char what[512];
                va_list args;
                va_copy(args, *error->args);
                std::vsnprintf(what, sizeof what, error->fmt, args);
                va_end(args);
                std::string line = what;
                while (!line.empty() && line.back() == '\n')
                    line.pop_back();
                out->text = "line " + std::to_string(error->line) + ": " + line;
            }
            return SERD_SUCCESS;
        },
        &report);
    // A chunk at a time (a directive or a description), so that a refusal ends the reading there. The
    // end of the text is a failure that ends a whole file; an empty one is not whole, as ever.
    ScannedFile scanned{stream, bounds};
    SerdStatus status = serd_reader_start_source_stream(reader, &ScannedFile::read, &ScannedFile::error, &scanned,
                                                        reinterpret_cast<const std::uint8_t*>(file.c_str()), 4096);
    bool anything = false;
    while (status == SERD_SUCCESS && bounds.refused().empty() && report.text.empty()) {
        status = serd_reader_read_chunk(reader);
        anything = anything || status == SERD_SUCCESS;
    }
    serd_reader_end_stream(reader);
    serd_reader_free(reader);
    std::fclose(stream);
    if (bounds.refused().empty() && report.text.empty() && status == SERD_FAILURE && anything)
        return true;
    if (!bounds.refused().empty()) {
        message = "the state file " + file.string() + " " + bounds.refused();
        return false;
    }
    message = "the state file " + file.string() + " is not whole Turtle (" +
              (report.text.empty() ? std::string(reinterpret_cast<const char*>(serd_strerror(status))) : report.text) + ")";
    return false;
}

}  // namespace kmhost
