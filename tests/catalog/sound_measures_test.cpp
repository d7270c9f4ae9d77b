// Reopening a library from the kept measures: the same catalog as a cold load, bit for bit,
// without decoding unchanged files; changed files measured again; an unusable measures file
// read as none; a file that cannot be written never failing a load.
#include "catalog/sound_measures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <chrono>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "catalog/catalog_load.h"
#include "catalog/sound_features.h"
#include "support/audio_fixtures.h"
#include "support/files.h"
#include "support/fixture_rulebooks.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kmtest::Bytes;

// Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal, and it lets a NaN match
// an identical NaN.
std::uint32_t bitsOfFloat(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t bitsOfDouble(double v) { return std::bit_cast<std::uint64_t>(v); }

std::vector<std::uint32_t> featureBits(const std::vector<float>& features) {
    std::vector<std::uint32_t> out;
    for (const float f : features) out.push_back(bitsOfFloat(f));
    return out;
}

// Every stored value of every entry, floats by their bits, and every text and count of the load.
void expectSameCatalog(const km::Catalog& a, const km::Catalog& b) {
    // The loop reads b.entries[i] for each index of `a`, so unequal sizes must stop here. The
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const km::Sample& x = a.entries[i];
        const km::Sample& y = b.entries[i];
        SCOPED_TRACE(x.id);
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.category, y.category);
        EXPECT_EQ(x.group, y.group);
        EXPECT_EQ(x.path, y.path);
        EXPECT_EQ(x.listed_path, y.listed_path);
        EXPECT_EQ(x.sample_rate, y.sample_rate);
        EXPECT_EQ(x.channels, y.channels);
        EXPECT_EQ(x.bits, y.bits);
        EXPECT_EQ(x.is_float, y.is_float);
        EXPECT_EQ(bitsOfDouble(x.length_ms), bitsOfDouble(y.length_ms));
        EXPECT_EQ(x.has_non_finite, y.has_non_finite);
        EXPECT_EQ(bitsOfDouble(x.attack_ms), bitsOfDouble(y.attack_ms));
        EXPECT_EQ(bitsOfDouble(x.end_ms), bitsOfDouble(y.end_ms));
        EXPECT_EQ(bitsOfFloat(x.peak), bitsOfFloat(y.peak));
        EXPECT_EQ(bitsOfFloat(x.rms), bitsOfFloat(y.rms));
        EXPECT_EQ(bitsOfFloat(x.low_ratio), bitsOfFloat(y.low_ratio));
        EXPECT_EQ(bitsOfFloat(x.brightness), bitsOfFloat(y.brightness));
        EXPECT_EQ(bitsOfFloat(x.gain), bitsOfFloat(y.gain));
        // Only the lengths of the two sides are compared. Differences in the audio itself show
        // through the fingerprint, the features and the other measures.
        EXPECT_EQ(x.left.size(), y.left.size());
        EXPECT_EQ(x.right.size(), y.right.size());
        EXPECT_EQ(x.own_sound, y.own_sound);
        EXPECT_EQ(x.genres, y.genres);
        EXPECT_EQ(x.genres_only, y.genres_only);
        EXPECT_EQ(x.confirmed, y.confirmed);
        EXPECT_EQ(bitsOfFloat(x.pre_ms), bitsOfFloat(y.pre_ms));
        EXPECT_EQ(x.note, y.note);
        EXPECT_EQ(x.pitch_class, y.pitch_class);
        EXPECT_EQ(x.shaker_kind, y.shaker_kind);
        EXPECT_EQ(x.has_folder_group, y.has_folder_group);
        EXPECT_EQ(x.folder_group, y.folder_group);
        EXPECT_EQ(x.pcm_released, y.pcm_released);
        EXPECT_EQ(x.frames, y.frames);
        EXPECT_EQ(x.fingerprint, y.fingerprint);
        EXPECT_EQ(bitsOfDouble(x.active_ms), bitsOfDouble(y.active_ms));
        EXPECT_EQ(featureBits(x.features), featureBits(y.features));
        // The lookup by id must also lead to the same position in both catalogs, not just the
        // entries agree in order.
        EXPECT_EQ(a.indexOf(x.id), b.indexOf(y.id));
    }
    EXPECT_EQ(a.scanned_count, b.scanned_count);
    EXPECT_EQ(a.group_counts, b.group_counts);
    EXPECT_EQ(a.inventory_notes, b.inventory_notes);
    EXPECT_EQ(a.unplaced, b.unplaced);
    EXPECT_EQ(a.refused, b.refused);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.skipped_count, b.skipped_count);
    EXPECT_EQ(a.my_sounds_count, b.my_sounds_count);
    EXPECT_EQ(a.scan_notes, b.scan_notes);
    EXPECT_EQ(a.library_version, b.library_version);
}

Bytes floatData(const std::vector<float>& values) {
    Bytes data;
    for (const float v : values) kmtest::appendLe32(data, bitsOfFloat(v));
    return data;
}

// Gives each test a library folder, a folder of the user's own sounds and a place for the measures
// file, all temporary. The usual course is a cold load that writes the file, a change on disk, and
// a warm load compared with a cold one.
class SoundMeasuresReopen : public ::testing::Test {
protected:
    // Leaves 12 + 6 + 1 + 3 = 22 paths in `sounds`, in this order. Tests pick files by index:
    // sounds[2] is Kick_House_Deep_3.wav.
    SoundMeasuresReopen() : rules(kmtest::readRulebook(kmtest::fullRulebookFixture())) {
        // Sounds of several formats and lengths, one refused sound, and a few of the user's own.
        for (int i = 1; i <= 12; ++i)
            sounds.push_back(kmtest::writeOneShot(library.path(), "Kick/Kick_House_Deep_" + std::to_string(i) + ".wav",
                                                  static_cast<std::uint64_t>(i), 0.02 + 0.01 * i));
        for (int i = 1; i <= 6; ++i)
            sounds.push_back(kmtest::writeOneShot(library.path(), "Clap/Clap_Classic_" + std::to_string(i) + ".wav",
                                                  static_cast<std::uint64_t>(40 + i), 0.05, 44100));
        const std::vector<float> hit = kmtest::drumHit(48000, 0.002, 0.04, 180.0, 9);
        sounds.push_back(writeBytes(library.path() / "Kick/Kick_House_Deep_13.wav",
                                    kmtest::wavPcm(3, 1, 48000, 32, floatData(hit))));
        // Not added to `sounds`: its NaN makes a load refuse it, and `sounds.size()` has to equal
        // the number of catalog entries.
        writeBytes(library.path() / "Kick/Kick_House_Deep_14.wav",
                   kmtest::wavPcm(3, 1, 44100, 32, floatData({0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f})));
        for (int i = 1; i <= 3; ++i)
            sounds.push_back(kmtest::writeOneShot(mySounds.path(), "Kick_House_Classic_" + std::to_string(i) + ".wav",
                                                  static_cast<std::uint64_t>(70 + i)));
    }

    static fs::path writeBytes(const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        kmtest::writeFile(path, bytes);
        return path;
    }

    std::shared_ptr<km::Catalog> load(const fs::path& measuresFile) {
        return km::loadCatalog(library.path(), rules, mySounds.path(), measuresFile);
    }
    // Loads without a measures file, so the sounds are decoded and measured from disk. This is the
    // reference that warm loads are compared with.
    std::shared_ptr<km::Catalog> loadFresh() { return load(fs::path()); }

    // The constructor does not create this folder, so the first load that keeps measures has to
    // make it.
    fs::path measuresFile() const { return user.path() / "Kestomar" / km::kSoundMeasuresFile; }

    // The kept measures of the folder that holds `sound`.
    km::FolderMeasures& keptOf(km::SoundMeasures& kept, const fs::path& sound) {
        // Reads the file from disk at each call, so a test sees what the last load wrote. The
        // caller owns `kept` and holds on to it while it uses the returned reference.
        kept.read(measuresFile(), {library.path(), mySounds.path()});
        // A prefix test on the path picks the section: sounds below the user's folder are kept
        // there, the others under the library.
        const bool mine = sound.native().rfind(mySounds.path().native(), 0) == 0;
        return kept.of(mine ? mySounds.path() : library.path());
    }

    // True when the measures file holds an entry for this sound as it is now.
    bool keeps(const fs::path& sound) {
        km::SoundMeasures kept;
        km::FileStamp stamp;
        km::Sample restored;
        // A file that is missing has no stamp, so the answer is false before the measures are
        // read.
        return km::fileStampOf(sound, stamp) && keptOf(kept, sound).restore(sound, stamp, restored);
    }

    // New audio of the same size and time: only a decoding load can tell.
    static void changeAudioKeepingStamp(const fs::path& sound) {
        // The time is saved before the write and put back after it, since writing the file sets a
        // new one.
        const fs::file_time_type written = fs::last_write_time(sound);
        std::string bytes = kmtest::readFile(sound);
        // Only the second half is altered, which leaves the WAV header and the size as they were.
        // XOR with the same value undoes itself, so a second call on the same file brings the old
        // audio back.
        for (std::size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        kmtest::writeFile(sound, bytes);
        fs::last_write_time(sound, written);
    }

    km::Rules rules;
    kmtest::TempDir library;
    kmtest::TempDir mySounds;
    kmtest::TempDir user;
    std::vector<fs::path> sounds;  // the accepted ones
};

TEST_F(SoundMeasuresReopen, AWarmReopenGivesTheColdCatalogWithoutDecodingTheFiles) {
    const auto cold = load(measuresFile());
    ASSERT_EQ(cold->entries.size(), sounds.size());
    ASSERT_EQ(cold->refused.count, 1) << "the sound with a NaN is refused";
    // Writing measures along the way must not alter what a load returns.
    expectSameCatalog(*cold, *loadFresh());
    for (const fs::path& sound : sounds) EXPECT_TRUE(keeps(sound)) << sound;
    EXPECT_FALSE(keeps(library.path() / "Kick/Kick_House_Deep_14.wav")) << "a refused sound is never kept";

    // The unchanged write time shows that a warm load with nothing new leaves the file alone,
    // rather than writing the same content again.
    const auto writtenAt = fs::last_write_time(measuresFile());
    expectSameCatalog(*cold, *load(measuresFile()));
    EXPECT_EQ(fs::last_write_time(measuresFile()), writtenAt) << "nothing new: the file stays as it is";
    ASSERT_EQ(std::distance(fs::directory_iterator(measuresFile().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    // From here a decoded file would give other values. The next warm load can match the cold
    // catalog only if it takes the kept measures.
    for (const fs::path& sound : sounds) changeAudioKeepingStamp(sound);
    expectSameCatalog(*cold, *load(measuresFile()));
    // The counter-check: a load that decodes does see the new audio. Without it, the match above
    // could also mean that the change had no effect.
    EXPECT_NE(loadFresh()->entries.front().fingerprint, cold->entries.front().fingerprint)
        << "the changed audio would measure differently";
}

TEST_F(SoundMeasuresReopen, AnyNumberOfMeasuringThreadsGivesTheSameCatalog) {
    // A second file of one id (the first in catalog order keeps it) and a file that is no WAV.
    kmtest::writeOneShot(library.path(), "Other/Kick_House_Deep_2.wav", 99);
    kmtest::writeText(library.path(), "Clap/Clap_Classic_9.wav", "RIFF but nothing more");
    // The last argument is the number of measuring threads. One thread measures the files in turn,
    // and its catalog is the reference for the other counts.
    const auto one = km::loadCatalog(library.path(), rules, mySounds.path(), fs::path(), 1);
    ASSERT_EQ(one->entries.size(), sounds.size());
    // The NaN sound and the broken WAV are the two refused. The second file with a taken id adds
    // neither an entry nor a refusal.
    ASSERT_EQ(one->refused.count, 2);
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        expectSameCatalog(*one, *km::loadCatalog(library.path(), rules, mySounds.path(), fs::path(), threads));
    }
    // Kept measures: a cold and a warm load on many threads give the one-thread catalog too.
    expectSameCatalog(*one, *km::loadCatalog(library.path(), rules, mySounds.path(), measuresFile(), 8));
    // Shows that the load on eight threads also stored its measures, so the load that follows is a
    // warm one.
    for (const fs::path& sound : sounds) EXPECT_TRUE(keeps(sound)) << sound;
    expectSameCatalog(*one, *km::loadCatalog(library.path(), rules, mySounds.path(), measuresFile(), 8));
}

TEST_F(SoundMeasuresReopen, ChangedAddedAndRemovedFilesAreMeasuredAgain) {
    load(measuresFile());
    // These are Kick_House_Deep_3, 4 and 5. The first gets new audio and a new time, the second
    // new audio of the same size and a new time, and the third is deleted.
    const fs::path changed = sounds[2];
    const fs::path touched = sounds[3];
    const fs::path removed = sounds[4];
    const auto before = fs::last_write_time(changed);
    kmtest::writeOneShot(library.path(), "Kick/Kick_House_Deep_3.wav", 99, 0.05);
    // The explicit step of five seconds makes the stamps differ even if the file system records
    // times too coarsely to tell two quick writes apart.
    fs::last_write_time(changed, before + std::chrono::seconds(5));
    changeAudioKeepingStamp(touched);
    // The size is unchanged here, so the new time alone has to cause the sound to be measured
    // again.
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    // Taken before the file goes, because a deleted file has no stamp. With it the test can later
    // ask for exactly the entry that was kept.
    km::FileStamp removedStamp;
    ASSERT_TRUE(km::fileStampOf(removed, removedStamp));
    fs::remove(removed);
    kmtest::writeOneShot(library.path(), "Kick/Kick_House_Deep_20.wav", 20);

    const auto warm = load(measuresFile());
    // The fresh load sees the folder as it is now, so equality covers the changed, touched,
    // removed and added file at once.
    expectSameCatalog(*loadFresh(), *warm);
    EXPECT_TRUE(keeps(changed));
    EXPECT_TRUE(keeps(touched));
    EXPECT_TRUE(keeps(library.path() / "Kick/Kick_House_Deep_20.wav"));
    km::SoundMeasures kept;
    km::Sample restored;
    EXPECT_FALSE(keptOf(kept, removed).restore(removed, removedStamp, restored)) << "a removed file is dropped";
    // The second warm load works from the measures that the first one updated, which must be just
    // as good as the originals.
    expectSameCatalog(*warm, *load(measuresFile()));
}

TEST_F(SoundMeasuresReopen, AnUnusableMeasuresFileReadsAsNone) {
    const auto cold = load(measuresFile());
    const std::string good = kmtest::readFile(measuresFile());
    // The cases below cut and flip bytes at fixed offsets near the start, so the file must be well
    // longer than those.
    ASSERT_GT(good.size(), 64u);

    // Flips the lowest bit of one byte in a copy. `good` stays whole, so each case starts from the
    // same valid file.
    const auto flipped = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    // Damage inside the section of the library folder, which holds the sound looked at.
    const std::size_t path = good.find(sounds.front().native());
    ASSERT_NE(path, std::string::npos);
    // The cases count on this header: the magic in bytes 0 to 7, the version from byte 8, the
    // number of sections from byte 12 and the sections from byte 16. A change to the layout has to
    // move these offsets too.
    std::string noSections = good;
    noSections[12] = 0;
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t size = 0;  // made sparse to this size when not 0
    };
    // Paths are stored as plain text, so the position of the first sound's path places the damage
    // inside its entry: three bytes into the path, or two bytes after its end.
    const std::vector<Case> cases = {
        {"a changed value", flipped(path + sounds.front().native().size() + 2)},
        {"a changed path", flipped(path + 3)},
        {"cut short", good.substr(0, path + 10)},
        {"only the header", good.substr(0, 16)},
        {"empty", ""},
        {"another version", flipped(8)},
        {"no sections", noSections},
        {"a foreign file", std::string(R"({"sounds": []})")},
        {"our magic and garbage", good.substr(0, 8) + std::string(200, '\x7f')},
        {"oversized", good, km::kSoundMeasuresMaxBytes + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kmtest::writeFile(measuresFile(), c.bytes);
        // The content at the start is still valid and only the size is one byte over the limit, so
        // the size alone must get the file turned down.
        if (c.size != 0) fs::resize_file(measuresFile(), c.size);
        // The order matters: first the damaged file yields nothing, then a load still gives the
        // cold catalog, and afterwards that same load has replaced the file so that it can be used
        // again.
        EXPECT_FALSE(keeps(sounds.front()));
        expectSameCatalog(*cold, *load(measuresFile()));
        // The same sounds give a file of the same length, so neither damaged content nor the
        // padding of the oversized case is carried over.
        EXPECT_EQ(kmtest::readFile(measuresFile()).size(), good.size()) << "written anew";
        EXPECT_TRUE(keeps(sounds.front()));
    }
}

TEST_F(SoundMeasuresReopen, AMeasuresFileThatCannotBeWrittenNeverFailsALoad) {
    const auto cold = loadFresh();
    kmtest::writeFile(user.path() / "plain-file", std::string("x"));
    fs::create_directories(user.path() / "a-folder");
    // Two ways for a write to fail: the first path runs through a plain file as if it were a
    // folder, and the second names a folder where the file should go.
    for (const fs::path& place : {user.path() / "plain-file" / "sound-measures.bin", user.path() / "a-folder"}) {
        SCOPED_TRACE(place);
        expectSameCatalog(*cold, *load(place));
        // Loading a second time shows that the failed attempt left nothing behind that would
        // disturb the next one.
        expectSameCatalog(*cold, *load(place));
    }
    // The folder standing in the way must be neither replaced by the file nor used to hold a
    // temporary one.
    EXPECT_TRUE(fs::is_directory(user.path() / "a-folder"));
    EXPECT_TRUE(fs::is_empty(user.path() / "a-folder"));
    // The two entries are plain-file and a-folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(user.path()), fs::directory_iterator()), 2)
        << "no temporary file is left behind";
}

// Two libraries opened in turn (two instances, or two hosts) keep each other's measures: each
// reopens warm, without decoding, after the other was loaded.
TEST_F(SoundMeasuresReopen, TwoLibrariesAlternatingBothReopenWarm) {
    kmtest::TempDir other;
    std::vector<fs::path> otherSounds;
    for (int i = 1; i <= 5; ++i)
        otherSounds.push_back(kmtest::writeOneShot(other.path(), "Clap/Clap_Classic_" + std::to_string(i) + ".wav",
                                                   static_cast<std::uint64_t>(200 + i), 0.04));
    // Both libraries share the measures file and the user's own folder, so their loads work on the
    // same stored data. The clap ids also occur in both, but under different paths.
    const auto loadOther = [&] { return km::loadCatalog(other.path(), rules, mySounds.path(), measuresFile()); };
    const auto coldA = load(measuresFile());
    const auto coldB = loadOther();
    // Done after both cold loads: from now on any file that is decoded again shows up as a
    // difference from coldA or coldB.
    for (const fs::path& sound : sounds) changeAudioKeepingStamp(sound);
    for (const fs::path& sound : otherSounds) changeAudioKeepingStamp(sound);
    // The second round matters because each load in the first may have written the file; it shows
    // that neither pushed out what the other had kept.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        expectSameCatalog(*coldA, *load(measuresFile()));
        expectSameCatalog(*coldB, *loadOther());
    }
}

// A sound whose file no longer reads is refused with its reason although its size and time
// still match what was kept: every file is opened at load time.
TEST_F(SoundMeasuresReopen, AKeptSoundWhoseFileNoLongerReadsIsRefused) {
    const auto cold = load(measuresFile());
    const fs::path broken = sounds.front();
    const fs::file_time_type written = fs::last_write_time(broken);
    std::string bytes = kmtest::readFile(broken);
    // "JUNK" is as long as the "RIFF" it replaces, so the size stays the same. With the time put
    // back as well, the stamp cannot give the change away.
    bytes.replace(0, 4, "JUNK");
    kmtest::writeFile(broken, bytes);
    fs::last_write_time(broken, written);
    ASSERT_TRUE(keeps(broken)) << "the kept entry still matches the file's stamp";

    const auto warm = load(measuresFile());
    EXPECT_EQ(warm->entries.size(), cold->entries.size() - 1);
    // The id of these sounds is the file name without its extension; a negative index means that
    // the catalog does not hold it.
    EXPECT_LT(warm->indexOf(broken.stem().string()), 0);
    // Refused files are listed as the path relative to the library, a colon and the reason, so the
    // expected text is built the same way.
    const std::string relative = broken.lexically_relative(library.path()).string();
    EXPECT_NE(std::find(warm->refused.names.begin(), warm->refused.names.end(), relative + ": not a RIFF/WAVE file"),
              warm->refused.names.end());
}

// A link's audio is hashed once however many links name it, and kept with the measures: a
// warm load takes the kept digest while the file's size and time are unchanged.
TEST_F(SoundMeasuresReopen, LinkDigestsAreKeptByPathSizeAndTime) {
    const fs::path audio = sounds.front();
    const std::string digest = kmtest::fileSha256(audio);
    // Three links, numbers 30 to 32, name the same audio file by its path relative to the library,
    // each with the digest the file has now.
    std::vector<kmtest::LinkEntry> links;
    for (int i = 30; i < 33; ++i)
        links.push_back({"Kick/Kick_House_Deep_" + std::to_string(i) + ".wav",
                         audio.lexically_relative(library.path()).string(), digest});
    kmtest::writeText(library.path(), "links.json", kmtest::linksJson(links));
    const auto cold = load(measuresFile());
    // Each link becomes an entry of its own beside the file it points to.
    ASSERT_EQ(cold->entries.size(), sounds.size() + 3);

    changeAudioKeepingStamp(audio);  // the kept digest still stands for it
    expectSameCatalog(*cold, *load(measuresFile()));

    // The new time makes the kept digest void. The file is hashed again, and its altered audio no
    // longer fits the digest in the links.
    fs::last_write_time(audio, fs::last_write_time(audio) + std::chrono::seconds(5));
    const auto hashedAgain = load(measuresFile());
    // The audio file itself still loads, with new measures; just the three links are lost, each
    // with a refusal of its own.
    EXPECT_EQ(hashedAgain->entries.size(), sounds.size());
    EXPECT_EQ(std::count_if(hashedAgain->refused.names.begin(), hashedAgain->refused.names.end(),
                            [](const std::string& w) { return w.ends_with(" is another file"); }),
              3);
}

// ---- the measures file on its own -------------------------------------------------------------

// Measures as a scan of a 100 ms sound at 44.1 kHz could have left them.
km::Sample measuredSound() {
    km::Sample s;
    s.sample_rate = 44100;
    s.channels = 2;
    s.bits = 16;
    // The values agree with each other: 4410 frames at 44100 Hz are 100 ms, and the attack, the
    // end and the audible length lie within that. Each case below can therefore spoil one thing
    // and leave the rest believable.
    s.frames = 4410;
    s.length_ms = 100.0;
    s.attack_ms = 1.0;
    s.end_ms = 80.0;
    s.active_ms = 60.0;
    s.peak = 0.9f;
    s.rms = 0.2f;
    s.low_ratio = 0.3f;
    s.brightness = 2.5f;
    s.fingerprint = 77;
    s.features.assign(km::kSoundFeatureCount, 0.5f);
    s.pcm_released = true;
    return s;
}

// An entry is checked against its own lengths before it is used: a section that holds one
// that no scan could have measured is not taken, even under a good checksum.
TEST(SoundMeasuresFile, EntriesThatContradictThemselvesAreRefused) {
    // Path and stamp only serve as the key of the entry here; the test creates no such file.
    const fs::path audio = "/library/Kick/Kick_1.wav";
    const km::FileStamp stamp{1000, 5};
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(km::Sample&);
    };
    const Case cases[] = {
        {"as measured", [](km::Sample&) {}},
        {"more frames than its length", [](km::Sample& s) { s.frames = 1ull << 40; }},
        {"a length beyond its frames", [](km::Sample& s) { s.length_ms = 250.0; }},
        {"longer than a one-shot", [](km::Sample& s) {
             // Frames and length change together, 1367100 frames and 31000 ms, so they still agree
             // and only the limit on a one-shot's length is broken.
             s.frames = 44100ull * 31;
             s.length_ms = static_cast<double>(s.frames) * 1000.0 / 44100.0;
         }},
        {"no frames", [](km::Sample& s) { s.frames = 0; }},
        {"a rate of 0", [](km::Sample& s) { s.sample_rate = 0; }},
        {"an end past its length", [](km::Sample& s) { s.end_ms = 100.5; }},
        {"an attack before its start", [](km::Sample& s) { s.attack_ms = -1.0; }},
        {"an audible length not a number", [](km::Sample& s) { s.active_ms = std::nan(""); }},
        {"an infinite peak", [](km::Sample& s) { s.peak = std::numeric_limits<float>::infinity(); }},
        {"a negative level", [](km::Sample& s) { s.rms = -0.1f; }},
        {"features missing", [](km::Sample& s) { s.features.pop_back(); }},
        {"no channels", [](km::Sample& s) { s.channels = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        km::Sample sound = measuredSound();
        c.change(sound);
        km::FolderMeasures kept;
        kept.remember(audio, stamp, sound);
        km::FolderMeasures back;
        // The entry goes through its stored form into a second, empty object. encode() builds the
        // section around the bad entry, so the refusal has to come from the entry's own values and
        // not from a damaged section.
        const bool taken = back.decode(kept.encode());
        EXPECT_EQ(taken, std::string(c.what) == "as measured");
        km::Sample restored;
        // A section that was refused must leave nothing to restore, not even the entry that was
        // read.
        EXPECT_EQ(back.restore(audio, stamp, restored), taken);
    }
}

// The file keeps several folders within its size, dropping the folder used longest ago first.
TEST(SoundMeasuresFile, TheFolderUsedLongestAgoIsDroppedFirst) {
    kmtest::TempDir dir;
    const fs::path file = dir / "sound-measures.bin";
    const km::FileStamp stamp{1000, 5};
    // The folders and sounds are only names. The measures file is the one thing this test puts on
    // disk.
    const auto folder = [&](char name) { return dir / std::string(1, name); };
    const auto sound = [&](char name, int i) { return folder(name) / ("s" + std::to_string(i) + ".wav"); };
    // One load of folder `name`: what it finds kept, after it remembers its sounds and writes.
    const auto useFolder = [&](char name, std::uint64_t maxBytes) {
        // A new object for each call makes the file the only memory between loads, as it is
        // between two runs of a program.
        km::SoundMeasures measures;
        measures.read(file, {folder(name)});
        km::FolderMeasures& kept = measures.of(folder(name));
        int held = 0;
        km::Sample restored;
        for (int i = 0; i < 20; ++i) {
            // A sound found is counted, and one not found is remembered. The result is therefore 0
            // for a folder that is new or was dropped and 20 for one that was kept whole.
            if (kept.restore(sound(name, i), stamp, restored))
                ++held;
            else
                kept.remember(sound(name, i), stamp, measuredSound());
        }
        std::string message;
        EXPECT_TRUE(measures.writeIfChanged(file, message, maxBytes)) << message;
        return held;
    };
    // Only reads and never writes, so looking does not count as a use and cannot change which
    // folder is dropped next.
    const auto holds = [&](char name) {
        km::SoundMeasures measures;
        measures.read(file, {folder(name)});
        km::Sample restored;
        return measures.of(folder(name)).restore(sound(name, 0), stamp, restored);
    };

    EXPECT_EQ(useFolder('a', km::kSoundMeasuresMaxBytes), 0);
    const std::uint64_t oneFolder = fs::file_size(file);
    // The folders have names of equal length and the same number of sounds, so their sections
    // should be equally large. Twice the first file plus 64 bytes leaves room for two of them but
    // not for a third.
    const std::uint64_t twoFolders = 2 * oneFolder + 64;
    EXPECT_EQ(useFolder('b', twoFolders), 0);
    EXPECT_TRUE(holds('a') && holds('b'));
    // Nothing is measured in this step, yet the use has to be recorded in the file. Otherwise `a`
    // would still count as older than `b`, and `c` would push out the wrong one.
    EXPECT_EQ(useFolder('a', twoFolders), 20) << "a reopens warm after b";
    EXPECT_EQ(useFolder('c', twoFolders), 0);
    EXPECT_TRUE(holds('a')) << "used after b";
    EXPECT_FALSE(holds('b')) << "used longest ago: dropped to make room";
    EXPECT_TRUE(holds('c'));
    EXPECT_LE(fs::file_size(file), twoFolders);
}

}  // namespace
