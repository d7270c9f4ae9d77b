// kmhost: renders an LV2 instrument with a scripted transport into a WAV file and the MIDI it
// sends into a Standard MIDI File, optionally restoring its state first and saving it after.
// The transport starts once the plug-in says it is ready to play; every output is checked before
// anything plays, the files are written as the blocks come, and each appears whole or not at all,
// whatever became of the others.
//
// Times in the script are quarter notes of the starting tempo from the start of playback
// (host time, which runs on through stops and jumps).
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>

#include "catalog/wav_writer.h"
#include "cli/tool_args.h"
#include "lv2_host.h"
#include "midi_file.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"

namespace {

constexpr const char* kUsage =
    "usage: kmhost --uri URI [options]\n"
    "  --bundle DIR          load this bundle besides those on LV2_PATH\n"
    "  --rate HZ             sample rate (48000)\n"
    "  --block FRAMES        block size (512)\n"
    "  --tempo BPM           starting tempo (120)\n"
    "  --meter N/D           time signature (4/4)\n"
    "  --bars N              length in bars (4)\n"
    "  --start-beat Q        musical position at the start, in quarter notes (0)\n"
    "  --stop AT:LENGTH      transport stops at AT for LENGTH quarter notes\n"
    "  --jump AT:TO          transport jumps at AT to position TO\n"
    "  --note AT:NOTE:VEL    a note (a sixteenth long) sent to the plug-in\n"
    "  --set SYMBOL=VALUE@AT a control port set at AT\n"
    "  --wav FILE            the audio (stereo 24-bit)\n"
    "  --mid FILE            the MIDI the plug-in sent\n"
    "  --midi-text FILE      the same as text, to the frame: a line a message, its frame from\n"
    "                        the start, then its bytes in hex\n"
    "  --restore-state FILE  a state.ttl to restore before playing\n"
    "  --save-state DIR      save the state after playing into DIR/state.ttl (a new folder,\n"
    "                        or one of a state saved before, which is replaced whole)\n"
    "  --settle SECONDS      wait at most this long for the plug-in to be ready to play (30;\n"
    "                        0 waits as long as it takes); a plug-in with no \"ready\" output\n"
    "                        port plays at once\n"
    "Relative paths, on LV2_PATH too, are taken from the current folder.\n";

constexpr double kDefaultSettleSeconds = 30.0;

int fail(const std::string& message, int code = 1)
{
    std::fprintf(stderr, "kmhost: %s\n", message.c_str());
    return code;
}

bool toDouble(std::string_view text, double& out)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    return kmtool::readDecimal(std::string(text), -kLargest, kLargest, out);
}

// "a:b[:c]" into numbers.
bool fields(std::string_view text, std::vector<double>& out, std::size_t count)
{
    out.clear();
    while (true) {
        const auto colon = text.find(':');
        double value = 0.0;
        if (!toDouble(text.substr(0, colon), value))
            return false;
        out.push_back(value);
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    return out.size() == count;
}

struct ScriptOp {
    double at;
    enum Kind { Stop, Start, Jump } kind;
    double to;
};

// The render's files, written block by block (the MIDI as text at the end). Each fails on its own:
// a file that cannot be written is dropped at once (its temporary file with it) and the render
// goes on for the others.
class FileSink final : public kmhost::RenderSink {
public:
    // Whether the render must run to its end even when every file has failed (a state to save).
    explicit FileSink(bool renderAlways) : renderAlways_(renderAlways) {}

    std::optional<km::Wav24Stream> wav;
    std::optional<kmhost::MidiFileStream> mid;
    std::optional<platform::AtomicFile> midiText;

    bool audio(const float* left, const float* right, int frames) override
    {
        std::string message;
        if (wav && !wav->write(left, right, std::size_t(frames), message))
            drop(wav, message);
        return goOn();
    }
    bool midi(const kmhost::MidiEvent& event) override
    {
        ++midiMessages;
        if (midiText) {
            char line[64];
            std::snprintf(line, sizeof line, "%lld %02x %02x %02x\n", static_cast<long long>(event.frame),
                          event.message.status, event.message.data1, event.message.data2);
            midiText_ += line;
        }
        std::string message;
        if (mid && !mid->add(event, message))
            drop(mid, message);
        return goOn();
    }
    std::string failure() const override { return failures_.empty() ? std::string() : failures_.back(); }
    std::size_t midiMessages = 0;
    // Puts each file left under its name, whole. What failed, during the render or now, a line each.
    const std::vector<std::string>& finish()
    {
        std::string message;
        if (wav && !wav->finish(message))
            failures_.push_back(message);
        if (mid && !mid->finish(message))
            failures_.push_back(message);
        if (midiText && !(midiText->write(midiText_.data(), midiText_.size()) && midiText->commit()))
            failures_.push_back(midiText->target().string() + ": write failed: " + midiText->error().message());
        wav.reset();
        mid.reset();
        midiText.reset();
        return failures_;
    }

private:
    template <typename File>
    void drop(std::optional<File>& file, const std::string& message)
    {
        failures_.push_back(message);
        file.reset();
    }
    // Nothing is left to write and nothing waits for the render: it may stop.
    bool goOn() const { return renderAlways_ || failures_.empty() || wav || mid || midiText; }

    bool renderAlways_;
    std::vector<std::string> failures_;
    std::string midiText_;
};

// Two options that name one file would write it twice (the last file put in place wins) or
// replace what a state restores from: refused, with both names.
std::string sharedFile(const std::vector<std::pair<std::string_view, std::string>>& files, const std::string& restoreFile,
                       const std::string& saveDir)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [option, path] = files[i];
        if (path.empty())
            continue;
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (!files[j].second.empty() && platform::sameFile(path, files[j].second))
                return std::string(option) + " " + path + " and " + std::string(files[j].first) + " " + files[j].second +
                       " name one file";
        if (!restoreFile.empty() && platform::sameFile(path, restoreFile))
            return std::string(option) + " " + path + " is the state file --restore-state reads";
        if (!saveDir.empty() && platform::isWithin(path, saveDir))
            return std::string(option) + " " + path + " lies in the --save-state folder " + saveDir +
                   ", which the save replaces whole";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    // Over a file-size limit a write then fails (EFBIG) as on a full disk, told and cleared up,
    // instead of the signal ending the program with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string uri, bundle, wav, mid, midiText, restoreFile, saveDir;
    double rate = 48000.0, tempo = 120.0, bars = 4.0, startBeat = 0.0, settleSeconds = kDefaultSettleSeconds;
    int block = 512, numerator = 4, denominator = 4;
    std::vector<ScriptOp> ops;
    std::vector<std::vector<double>> notes;
    struct Setting {
        std::string symbol;
        double value;
        double at;
    };
    std::vector<Setting> settings;
    // The options that name a file or folder. An empty one (a script's unset variable) is refused,
    // never taken for one not given.
    const std::pair<std::string_view, std::string*> pathOptions[] = {
        {"--bundle", &bundle}, {"--wav", &wav}, {"--mid", &mid}, {"--midi-text", &midiText}, {"--restore-state", &restoreFile}, {"--save-state", &saveDir}};

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return fail("missing value after " + arg + "\n" + kUsage, 2);
        const std::string value = argv[++i];
        const auto path = std::find_if(std::begin(pathOptions), std::end(pathOptions),
                                        [&](const auto& option) { return option.first == arg; });
        if (path != std::end(pathOptions)) {
            if (value.empty())
                return fail("empty path after " + arg, 2);
            *path->second = value;
            continue;
        }
        std::vector<double> f;
        double number = 0.0;
        if (arg == "--uri") uri = value;
        else if (arg == "--rate" && toDouble(value, number)) rate = number;
        else if (arg == "--block" && toDouble(value, number) && number >= 1 && number <= 65536) block = int(number);
        else if (arg == "--tempo" && toDouble(value, number) && number >= 1 && number <= 1000) tempo = number;
        else if (arg == "--bars" && toDouble(value, number) && number > 0 && number <= 10000) bars = number;
        else if (arg == "--start-beat" && toDouble(value, number)) startBeat = number;
        else if (arg == "--settle" && toDouble(value, number) && number >= 0 && number <= 600) settleSeconds = number;
        else if (arg == "--meter" && std::sscanf(value.c_str(), "%d/%d", &numerator, &denominator) == 2 &&
                 numerator >= 1 && numerator <= 64 && (denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16)) {
        }
        else if (arg == "--stop" && fields(value, f, 2) && f[1] > 0) {
            ops.push_back({f[0], ScriptOp::Stop, 0.0});
            ops.push_back({f[0] + f[1], ScriptOp::Start, 0.0});
        }
        else if (arg == "--jump" && fields(value, f, 2)) ops.push_back({f[0], ScriptOp::Jump, f[1]});
        else if (arg == "--note" && fields(value, f, 3) && f[1] >= 0 && f[1] <= 127 && f[2] >= 1 && f[2] <= 127) notes.push_back(f);
        else if (arg == "--set") {
            const auto eq = value.find('='), atSign = value.find('@');
            double v = 0.0, at = 0.0;
            if (eq == std::string::npos || atSign == std::string::npos || atSign < eq ||
                !toDouble(std::string_view(value).substr(eq + 1, atSign - eq - 1), v) ||
                !toDouble(std::string_view(value).substr(atSign + 1), at))
                return fail("bad --set " + value + " (SYMBOL=VALUE@AT)", 2);
            settings.push_back({value.substr(0, eq), v, at});
        }
        else return fail("bad option or value: " + arg + " " + value + "\n" + kUsage, 2);
    }
    if (uri.empty())
        return fail(std::string("no --uri given\n") + kUsage, 2);
    if (platform::clampSampleRate(rate) != rate)
        return fail("sample rate " + std::to_string(rate) + " Hz is outside 8000..768000 Hz", 2);

    const double framesPerQuarter = 60.0 / tempo * rate;
    auto frameOf = [&](double quarters) { return std::int64_t(std::llround(quarters * framesPerQuarter)); };
    const std::int64_t frames = frameOf(bars * numerator * 4.0 / denominator);

    // The files are opened (and their folders checked) before anything is played; the WAV's
    // size is known from the arguments and checked now, not after the render.
    const std::string shared = sharedFile({{"--wav", wav}, {"--mid", mid}, {"--midi-text", midiText}}, restoreFile, saveDir);
    if (!shared.empty())
        return fail(shared, 2);
    FileSink files(!saveDir.empty());
    std::string message;
    for (const std::string& path : {wav, mid, midiText}) {
        std::error_code error;
        if (!path.empty() && std::filesystem::is_directory(path, error))
            return fail(path + ": cannot write: it is a folder", 2);
    }
    if (!wav.empty()) {
        files.wav.emplace(wav);
        if (!files.wav->open(std::uint32_t(rate), std::uint64_t(frames), message))
            return fail(message, 2);
    }
    if (!mid.empty()) {
        files.mid.emplace(mid, rate, tempo);
        if (!files.mid->open(message))
            return fail(message, 2);
    }
    if (!midiText.empty()) {
        files.midiText.emplace(midiText);
        if (!files.midiText->open())
            return fail(midiText + ": cannot write: " + files.midiText->error().message(), 2);
    }
    if (!saveDir.empty() && !kmhost::Lv2Host::canSaveState(saveDir, message))
        return fail(message, 2);

    kmhost::Lv2Host host;
    if (!host.load(bundle, message))
        return fail(message, 3);
    if (!host.instantiate(uri, rate, block, message))
        return fail(message, 3);
    host.setFreeWheeling(true);  // rendering to files, faster than real time

    kmhost::RenderJob job;
    job.script = platform::TransportScript({tempo, startBeat, numerator, denominator, true}, rate);
    job.blockSize = block;
    job.frames = frames;
    std::stable_sort(ops.begin(), ops.end(), [](const ScriptOp& a, const ScriptOp& b) { return a.at < b.at; });
    for (const ScriptOp& op : ops) {
        const std::int64_t frame = frameOf(op.at);
        const bool added = op.kind == ScriptOp::Stop    ? job.script.stopAt(frame)
                           : op.kind == ScriptOp::Start ? job.script.startAt(frame)
                                                        : job.script.jumpAt(frame, op.to);
        if (!added)
            return fail("two transport changes at or before quarter note " + std::to_string(op.at), 2);
    }
    for (const auto& note : notes) {
        const auto key = std::uint8_t(note[1]), velocity = std::uint8_t(note[2]);
        job.midiIn.push_back({frameOf(note[0]), {0, 0x90, key, velocity}});
        job.midiIn.push_back({frameOf(note[0] + 0.25), {0, 0x80, key, 0}});
    }
    for (const Setting& s : settings)
        job.params.push_back({frameOf(s.at), s.symbol, float(s.value)});

    if (!restoreFile.empty() && !host.restoreState(restoreFile, message))
        return fail("state not restored: " + message, 4);
    if (!host.waitUntilReady(settleSeconds, message))
        return fail(message, 5);

    const bool rendered = host.render(job, files, message);
    for (const std::string& line : host.log())
        std::fprintf(stderr, "kmhost: the plug-in says: %s\n", line.c_str());
    // A render that stopped for its own reason leaves no file; one that stopped because every
    // file had failed has them to tell.
    if (!rendered && files.failure().empty())
        return fail(message, 2);
    const std::vector<std::string> failures = files.finish();
    for (const std::string& failure : failures)
        fail(failure);
    if (!saveDir.empty() && !host.saveState(saveDir, message)) {
        fail(message);
        return failures.empty() ? 1 : 2;
    }
    if (!failures.empty())
        return 2;
    std::printf("kmhost: %lld frames rendered, %zu MIDI messages sent by the plug-in\n",
                static_cast<long long>(job.frames), files.midiMessages);
    return 0;
}
