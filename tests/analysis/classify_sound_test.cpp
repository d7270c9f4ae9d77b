/*
 * Tests how sound files are sorted into types and groups, how confident the result is, and which
 * files are refused. Generated sounds are written to a temporary folder, run through classify and
 * checked by index, since record i belongs to file i. File names and folders are test inputs too:
 * a name of digits carries no type, so the folders or the library sounds have to give it. Sounds
 * in one run differ in variant, tone or length unless a repeat is wanted, because a repeated sound
 * is reported as a duplicate.
 */
#include "analysis/classify_sound.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "analysis/reference_votes.h"
#include "catalog/audio_file_reader.h"
#include "catalog/catalog.h"
#include "catalog/sound_features.h"
#include "catalog/wav_writer.h"
#include "support/audio_fixtures.h"
#include "support/files.h"
#include "support/one_shot_sounds.h"
#include "support/shipped_rules.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kmtest::measuredSound;
using Paths = std::vector<fs::path>;

// Two plain folder levels inside a test's temporary folder: the files' type may come from the two
// folders above them, and the temporary folder's random name can hold a type ("sd" between digits).
fs::path plainFolder(const kmtest::TempDir& dir) { return dir.path() / "plain" / "folder"; }

// Creates the folders on the way, so `relative` may carry folders such as "Kicks/Misc/0043.wav",
// whose names the classifier then reads. A failed write throws, which ends the test there instead
// of letting a missing file pass for a classification result.
fs::path writeSound(const fs::path& folder, const std::string& relative, const km::Sample& sound) {
    const fs::path path = folder / relative;
    fs::create_directories(path.parent_path());
    std::string message;
    if (!km::writeWav24(path, sound, message)) throw std::runtime_error(message);
    return path;
}

// A file of `bytes` zero bytes that takes no room on disk.
fs::path sparseFile(const fs::path& path, std::uintmax_t bytes) {
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, bytes);
    return path;
}

// Short decaying tones of `hz` starting at the given times, in a sound `seconds` long. Their
// envelopes only fall after each attack, so only the attacks give onset strength.
km::Sample toneHits(std::initializer_list<double> at, double seconds, double hz = 400.0) {
    std::vector<float> audio(static_cast<std::size_t>(std::llround(seconds * kmtest::kShotRate)), 0.0f);
    for (const double start : at) kmtest::mixAt(audio, kmtest::decayingTone(hz, 0.05, 40.0), start);
    audio.resize(static_cast<std::size_t>(std::llround(seconds * kmtest::kShotRate)));
    return measuredSound(audio);
}

// Gives the sound as the file holds it: writing to 24 bits rounds the samples, so it can differ
// slightly from the sound that was written. measure() runs once the audio is in place, and a
// failed read throws rather than handing back a half-filled sound.
km::Sample readBack(const fs::path& path) {
    km::Sample sound;
    std::string message;
    if (!km::readAudioFile(path, sound, message)) throw std::runtime_error(message);
    sound.measure();
    return sound;
}

// A catalog entry that keeps its audio.
km::Sample entryOf(km::Sample sound, const std::string& id, const std::string& category, const std::string& group) {
    sound.id = id;
    sound.category = category;
    sound.group = group;
    return sound;
}

// A released catalog entry known only by its stored features.
km::Sample featureOnlyEntry(const std::string& id, const std::string& category, const std::string& group,
                            const km::SoundFeatures& features) {
    km::Sample entry;
    entry.id = id;
    entry.category = category;
    entry.group = group;
    entry.pcm_released = true;
    entry.frames = 1000;
    entry.fingerprint = 1;
    entry.features = features.toVector();
    return entry;
}

const km::Rules& base() { return kmtest::shippedBase(); }

// Runs without a progress callback. With no catalog there are no library sounds to repeat or to
// vote, so a type has to come from the file itself, its name or its folders.
std::vector<km::SoundClassification> classify(const Paths& files, const km::Catalog* catalog = nullptr,
                                              const km::Rules& rules = base()) {
    return km::classifySoundFiles(files, rules, catalog, {});
}

TEST(ClassifySound, RefusalsBeforeTheType) {
    kmtest::TempDir dir("km-classify");
    const km::Sample kick = kmtest::demoVoice("KICK", "Kick_House_Classic");
    // The name says kick, yet the silence is expected to decide: a type in the name does not
    // rescue a file that is refused for its content.
    const fs::path silent = writeSound(plainFolder(dir), "Kick silent.wav", measuredSound(std::vector<float>(4410, 0.0f)));
    const fs::path text = kmtest::writeText(dir.path(), "notes.txt", "not a sound");
    const fs::path broken = kmtest::writeText(dir.path(), "broken.wav", "RIFF....WAVEjunk");
    const fs::path first = writeSound(plainFolder(dir), "Kick A.wav", kick);
    // The same audio under another name and in another folder, so the match has to come from the
    // sound. The file listed first is kept and the later one becomes the duplicate.
    const fs::path again = writeSound(plainFolder(dir), "sub/Kick B.wav", kick);
    const fs::path longHit = writeSound(plainFolder(dir), "Crash long.wav", measuredSound(kmtest::noiseHit(12.01, 0.6, 3)));

    const auto records = classify({dir / "missing.wav", silent, text, broken, first, again, longHit});
    ASSERT_EQ(records.size(), 7u);
    const struct {
        const char* problem;
        const char* leftOut;
    } expected[] = {
        {"cannot read", ""},
        {"silent", "Silence"},
        {"not a WAV or AIFF file", "Corrupt"},
        {nullptr, "Corrupt"},  // the reader's own message
        {nullptr, ""},
        {"the same sound as Kick A.wav", ""},
        {"longer than 12 s - not a single hit", "Too long"},
    };
    // A null problem means the text is not compared: record 3 carries whatever the reader reports,
    // and record 4 is the accepted file; both are checked below. canAddAnyway is false throughout,
    // so none of these refusals offers the way round that an unknown type does.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (expected[i].problem) {
            EXPECT_EQ(records[i].problem, expected[i].problem) << i;
        }
        EXPECT_EQ(records[i].leftOut, expected[i].leftOut) << i;
        EXPECT_FALSE(records[i].canAddAnyway) << i;
    }
    EXPECT_FALSE(records[3].problem.empty());
    EXPECT_TRUE(records[4].ok);
    EXPECT_EQ(records[5].duplicateOf, "Kick A.wav");
    EXPECT_EQ(records[0].fileName, "missing.wav");
    EXPECT_EQ(records[5].path, again);
    // 4410 frames at 44100 Hz are 100 ms. The silent file was read and so has a length, while the
    // missing one stays at 0.
    EXPECT_EQ(records[1].lengthMs, 100.0);
    EXPECT_EQ(records[0].lengthMs, 0.0);

    // A file repeating a catalog sound names the sound's id.
    km::Catalog catalog;
    // The entry is made from the written file and not from `kick`, so that it holds the same
    // rounded samples the classifier will read from `again`.
    catalog.entries.push_back(entryOf(readBack(first), "Kick_House_Classic_1", "KICK", "Kick_House_Classic"));
    const auto withLibrary = classify({again}, &catalog);
    EXPECT_EQ(withLibrary[0].duplicateOf, "Kick_House_Classic_1");
    EXPECT_EQ(withLibrary[0].problem, "the same sound as Kick_House_Classic_1");
}

TEST(ClassifySound, SilenceBoundary) {
    kmtest::TempDir dir("km-classify");
    // Writes 32-bit float samples (WAV format 3) because the two peaks differ by only 1e-7, less
    // than one 24-bit step of about 1.2e-7; rounding to 24 bits would shift them against the
    // limit. A single sample carries the peak and the other 4409 are zero.
    auto floatWav = [&](const std::string& name, float peak) {
        kmtest::Bytes data;
        for (int i = 0; i < 4410; ++i) {
            const float value = i == 100 ? peak : 0.0f;
            kmtest::appendLe32(data, std::bit_cast<std::uint32_t>(value));
        }
        const fs::path path = dir / name;
        kmtest::writeFile(path, kmtest::wavPcm(3, 1, 44100, 32, data));
        return path;
    };
    // The limit itself still counts as silence: a peak of 0.00001 is left out, and one just one
    // percent higher is not.
    const auto records = classify({floatWav("Kick quiet.wav", 0.00001f), floatWav("Kick louder.wav", 0.0000101f)});
    EXPECT_EQ(records[0].leftOut, "Silence");
    EXPECT_NE(records[1].leftOut, "Silence");
}

TEST(ClassifySound, SizeIsCheckedBeforeReading) {
    kmtest::TempDir dir("km-classify");
    // The limit is inclusive. A file of exactly that size is still opened and fails on its
    // content, while one byte more is refused for its size alone, with an empty leftOut.
    const auto records = classify({sparseFile(dir / "exact.wav", km::kClassifyMaxFileBytes),
                                   sparseFile(dir / "over.wav", km::kClassifyMaxFileBytes + 1)});
    EXPECT_EQ(records[0].leftOut, "Corrupt");  // read, and found not to be a WAV file
    EXPECT_NE(records[0].problem, "file over 64 MB");
    EXPECT_EQ(records[1].problem, "file over 64 MB");
    EXPECT_EQ(records[1].leftOut, "");
}

TEST(ClassifySound, Loops) {
    kmtest::TempDir dir("km-classify");
    // Places a hit every `every` seconds while more than 0.1 s remains, then pads or cuts to the
    // exact length: 4 s at 0.5 s gives eight hits, from 0 to 3.5 s. Different `hz` values keep
    // files with the same rhythm from being the same sound.
    const auto beats = [](double seconds, double every, double hz) {
        std::vector<float> audio;
        for (double t = 0.0; t + 0.1 < seconds; t += every) kmtest::mixAt(audio, kmtest::decayingTone(hz, 0.08, 40.0), t);
        audio.resize(static_cast<std::size_t>(std::llround(seconds * kmtest::kShotRate)), 0.0f);
        return measuredSound(audio);
    };
    const Paths files = {
        writeSound(plainFolder(dir), "Groove 128bpm.wav", beats(4.0, 0.5, 400.0)),
        writeSound(plainFolder(dir), "Groove.wav", beats(4.0, 0.5, 500.0)),
        writeSound(plainFolder(dir), "Flam.wav", toneHits({0.0, 0.09, 0.18, 0.27}, 2.001)),
        writeSound(plainFolder(dir), "Flam short.wav", toneHits({0.0, 0.09, 0.18, 0.27}, 2.0, 600.0)),
        writeSound(plainFolder(dir), "Groove long Am.wav", beats(13.0, 0.5, 700.0)),
        writeSound(plainFolder(dir), "Three.wav", toneHits({0.0, 0.5, 1.0}, 3.0, 800.0)),
    };
    const auto records = classify(files);
    // The hits are 0.5 s apart, which is 60 / 0.5 = 120 BPM, so 128 has to come from the name.
    EXPECT_TRUE(records[0].loop);
    EXPECT_EQ(records[0].bpm, 128.0f);  // the name's tempo stands
    EXPECT_EQ(records[0].problem, "a loop - KESTO MAR uses single hits");
    EXPECT_EQ(records[0].leftOut, "Loop");
    EXPECT_EQ(records[1].bpm, 120.0f);  // estimated from the onsets
    // Onsets 90 ms apart repeat at no beat lag of 70..180 BPM: no tempo.
    EXPECT_TRUE(records[2].loop);
    // At 70 to 180 BPM a beat lasts 857 to 333 ms, and the widest gap between two of these hits is
    // 270 ms. The file is a loop all the same: four onsets in 2001 ms are enough, and a tempo of 0
    // stands for none found.
    EXPECT_EQ(records[2].bpm, 0.0f);
    // Exactly 2000 ms is not tested as a loop.
    EXPECT_FALSE(records[3].loop);
    EXPECT_NE(records[3].leftOut, "Loop");
    // A loop longer than 12 s is a loop, with the key of its name.
    EXPECT_EQ(records[4].leftOut, "Loop");
    EXPECT_EQ(records[4].note, "Am");
    // At 3 s this file is long enough to be tested, so the number of onsets decides: three are too
    // few where the four of Flam.wav were enough.
    EXPECT_FALSE(records[5].loop);  // three onsets
    // Hits 60 / 95 s apart, about 0.632 s, have to give back exactly 95. A sound without audio
    // gives tempo 0 and no loop.
    EXPECT_EQ(km::estimateLoopTempo(beats(4.0, 60.0 / 95.0, 400.0)), 95.0f);
    EXPECT_EQ(km::estimateLoopTempo(km::Sample{}), 0.0f);
    EXPECT_FALSE(km::soundsLikeLoop(km::Sample{}));
}

TEST(ClassifySound, TypesFromNamesAndFolders) {
    kmtest::TempDir dir("km-classify");
    auto variant = [](int n) { return kmtest::demoVoice("KICK", "Kick_House_Classic", n); };
    // The files named by digits depend on their folders. Each kick is another variant, because
    // identical audio would be refused as a repeat and its folder would go untested.
    const Paths files = {
        writeSound(plainFolder(dir), "Kick Deep C#m.wav", variant(0)),
        writeSound(plainFolder(dir), "Kicks Vol.2/0042.wav", variant(1)),
        writeSound(plainFolder(dir), "Kicks/Misc/0043.wav", variant(2)),
        // Untyped, a pitched kick body would be "Tonal / melodic": hats show the missing type.
        writeSound(plainFolder(dir), "Kicks/a/b/0044.wav", kmtest::demoVoice("CLOSED_HAT", "Closed_Hat_Main", 0)),
        writeSound(plainFolder(dir), "Kicks/Kick Loops/0045.wav", kmtest::demoVoice("CLOSED_HAT", "Closed_Hat_Main", 1)),
        writeSound(plainFolder(dir), "Clap 3.wav", kmtest::demoVoice("CLAP", "Clap_Main")),
    };
    const auto records = classify(files);
    ASSERT_EQ(records.size(), files.size());

    const km::SoundClassification& named = records[0];
    EXPECT_TRUE(named.ok) << named.problem;
    EXPECT_TRUE(named.chosen);
    EXPECT_EQ(named.category, "KICK");
    // The word Deep in the name picks the group within the type. The next file offers no such word
    // and gets the first group instead.
    EXPECT_EQ(named.group, "Kick_House_Deep");
    EXPECT_EQ(named.foundBy, "name");
    EXPECT_EQ(named.confidence, 80);
    EXPECT_EQ(named.note, "C#m");  // the key of the name before the pitch's note
    EXPECT_GT(named.pitchHz, 30.0f);
    EXPECT_FALSE(named.genres.empty());
    EXPECT_FALSE(named.genresByUser);

    const km::SoundClassification& folder = records[1];
    EXPECT_EQ(folder.category, "KICK");
    EXPECT_EQ(folder.foundBy, "folder");
    EXPECT_EQ(folder.confidence, 70);
    EXPECT_EQ(folder.group, "Kick_Acoustic_Bright");  // the inventory's first kick group
    EXPECT_FALSE(folder.note.empty());  // the note of the estimated pitch

    EXPECT_EQ(records[2].foundBy, "folder");  // two levels up
    // Kicks lies three folders above files[3], one more than the search covers. For files[4] it
    // lies two above, which was enough for files[2], so the loops folder in between also stops the
    // search from going further up. Such files are not ok, but may still be added by choice.
    for (const std::size_t i : {std::size_t{3}, std::size_t{4}}) {  // three levels up; a loops folder
        EXPECT_EQ(records[i].category, "") << i;
        EXPECT_EQ(records[i].problem, km::kTypeUnknownProblem) << i;
        EXPECT_EQ(records[i].leftOut, "") << i;
        EXPECT_TRUE(records[i].canAddAnyway) << i;
        EXPECT_FALSE(records[i].ok) << i;
    }

    EXPECT_EQ(records[5].category, "CLAP");
    EXPECT_EQ(records[5].group, "Clap_4x4_EDM");
    EXPECT_EQ(records[5].pitchHz, 0.0f);  // claps are not pitched
    EXPECT_EQ(records[5].note, "");
}

TEST(ClassifySound, TypesFromTheNearestLibrarySounds) {
    kmtest::TempDir dir("km-classify");
    km::Catalog catalog;
    // The library holds variants 0 to 2 and the kick files below use 5 to 7, so the files resemble
    // library sounds without repeating them.
    for (int v = 0; v < 3; ++v) {
        catalog.entries.push_back(entryOf(kmtest::demoVoice("KICK", "Kick_Techno_Classic", v), "k" + std::to_string(v),
                                          "KICK", "Kick_Techno_Classic"));
        catalog.entries.push_back(entryOf(kmtest::demoVoice("CLOSED_HAT", "Closed_Hat_Main", v),
                                          "h" + std::to_string(v), "CLOSED_HAT", "Closed_Hat_Main"));
    }
    // Sounds that do not vote: an indexed one, one placed by a folder rule, an unconfirmed own one.
    for (int flag = 0; flag < 3; ++flag) {
        // Each pass sets one flag: indexed for 0, has_folder_group for 1, own_sound for 2. The own
        // sound has to stay the last entry, because entries.back() is used further down to confirm
        // it.
        km::Sample odd = entryOf(kmtest::demoVoice("SNARE", "Snare_Main", flag), "s" + std::to_string(flag), "SNARE",
                                 "Snare_Main");
        (flag == 0 ? odd.indexed : flag == 1 ? odd.has_folder_group : odd.own_sound) = true;
        catalog.entries.push_back(odd);
    }
    const Paths files = {
        writeSound(plainFolder(dir), "0001.wav", kmtest::demoVoice("KICK", "Kick_Techno_Classic", 5)),
        writeSound(plainFolder(dir), "Kick 7.wav", kmtest::demoVoice("KICK", "Kick_Techno_Classic", 6)),
        writeSound(plainFolder(dir), "Kicks/0002.wav", kmtest::demoVoice("KICK", "Kick_Techno_Classic", 7)),
        writeSound(plainFolder(dir), "0003.wav", kmtest::demoVoice("SNARE", "Snare_Main", 0)),
    };
    const auto records = classify(files, &catalog);

    EXPECT_EQ(records[0].category, "KICK");
    EXPECT_EQ(records[0].group, "Kick_Techno_Classic");
    EXPECT_EQ(records[0].foundBy, "sound");
    EXPECT_GT(records[0].confidence, 0);
    // A type found by sound alone scores the winner's share of the votes times 0.85, so even a
    // unanimous vote ends at 85.
    EXPECT_LE(records[0].confidence, 85);

    EXPECT_EQ(records[1].foundBy, "name + sound");
    // Agreement with the nearest library sounds adds 10: a name alone gives 80 and becomes 90
    // here, and a folder alone gives 70 and becomes 80 in the next record.
    EXPECT_EQ(records[1].confidence, 90);
    EXPECT_EQ(records[1].group, "Kick_Techno_Classic");
    EXPECT_EQ(records[2].foundBy, "folder + sound");
    EXPECT_EQ(records[2].confidence, 80);
    // The snares vote for nothing: the nearest are kicks or hats.
    EXPECT_NE(records[3].category, "SNARE");

    // Confirmed own sounds vote.
    catalog.entries.back().confirmed = true;
    // Just the own sound was confirmed, so a single voting snare is enough to turn the result.
    // files[3] uses the same voice and variant as entry s0, yet is expected not to be reported as
    // its repeat.
    const auto confirmed = classify({files[3]}, &catalog);
    EXPECT_EQ(confirmed[0].duplicateOf, "");
    EXPECT_EQ(confirmed[0].category, "SNARE");
}

// Two kick references at the file's features, three clap references at `offset` in the last
// feature and ten crash references far beyond: the share of the kicks sets the confidence.
TEST(ClassifySound, ChosenFromConfidenceFifty) {
    kmtest::TempDir dir("km-classify");
    const fs::path file = writeSound(plainFolder(dir), "0001.wav", kmtest::demoVoice("KICK", "Kick_House_Classic"));
    // Taken from the file as written, so that the kick references lie at distance 0 from what the
    // classifier measures.
    const km::SoundFeatures q = km::soundFeatures(readBack(file));
    auto shifted = [&](float by) {
        km::SoundFeatures f = q;
        f.values[38] += by;
        return f;
    };
    auto referencesAt = [&](float offset) {
        std::vector<km::Sample> entries;
        for (int i = 0; i < 2; ++i) entries.push_back(featureOnlyEntry("k" + std::to_string(i), "KICK", "Kick_House_Classic", q));
        for (int i = 0; i < 3; ++i) entries.push_back(featureOnlyEntry("c" + std::to_string(i), "CLAP", "Clap_Main", shifted(offset)));
        for (int i = 0; i < 10; ++i) entries.push_back(featureOnlyEntry("x" + std::to_string(i), "CRASH", "Crash_Main", shifted(50.0f)));
        return entries;
    };
    // Predicts the confidence. A vote weighs 1 / (distance + 0.25), so the two kicks at distance 0
    // weigh 4 each, 8 together, against three equal claps. At a distance of 0.2857 a clap weighs
    // 1.867, the kicks' share is 8 / 13.6 = 58.8 %, and times 0.85 that makes 50. The crashes have
    // no term here: the five nearer references are expected to make up the whole vote.
    auto expectedConfidence = [&](float offset) {
        std::vector<km::ReferenceSound> list;
        for (const km::Sample& e : referencesAt(offset)) list.push_back({km::soundFeatures(e), e.category, e.group});
        // Built from the same fifteen references the catalog will hold, so the distance is
        // measured under the conditions of the real run.
        const km::SoundReferenceSet set(std::move(list));
        const double clap = 1.0 / (set.distance(q, shifted(offset)) + 0.25);
        return static_cast<int>(std::round(8.0 * 100.0 / (8.0 + 3.0 * clap) * 0.85));
    };
    // The middle of the offsets that give 49, and of those that give 50, away from the rounding edges.
    std::map<int, std::pair<float, float>> spans;
    // Claps further away weigh less, so the confidence climbs with the offset and the scan can end
    // once it passes 50.
    for (float offset = 1.0f; offset < 25.0f; offset += 0.01f) {
        const int c = expectedConfidence(offset);
        if (c > 50) break;
        // try_emplace stores the offset as the start of a new span and leaves an existing start
        // alone; the line below moves the end each time. The result is the first and last offset
        // for each confidence.
        auto [it, added] = spans.try_emplace(c, offset, offset);
        it->second.second = offset;
    }
    // Each count is 0 or 1, so a sum of 2 means both spans were found. Without this check the
    // lookups below would insert a missing span as a pair of zeros and test offset 0.
    ASSERT_EQ(spans.count(49) + spans.count(50), 2u);
    const float at49 = (spans[49].first + spans[49].second) / 2.0f;
    const float at50 = (spans[50].first + spans[50].second) / 2.0f;
    for (const auto& [offset, confidence] : {std::pair{at49, 49}, std::pair{at50, 50}}) {
        km::Catalog catalog;
        catalog.entries = referencesAt(offset);
        const auto records = classify({file}, &catalog);
        EXPECT_TRUE(records[0].ok) << records[0].problem;
        EXPECT_EQ(records[0].category, "KICK");
        EXPECT_EQ(records[0].group, "Kick_House_Classic");
        EXPECT_EQ(records[0].confidence, confidence);
        // Both runs are ok and name the same type and group; a confidence of 49 just leaves the
        // file unchosen, and 50 is the first value that chooses it.
        EXPECT_EQ(records[0].chosen, confidence >= 50);
    }
}

TEST(ClassifySound, GuardedGroupsApplyOnlyWhenNamed) {
    kmtest::TempDir dir("km-classify");
    const km::Rules& variant = kmtest::shippedVariant();
    // A low body ringing for about five seconds: too long for a kick, not for a world kick.
    const km::Sample body = measuredSound(kmtest::decayingTone(55.0, 5.5, 1.4));
    km::Catalog catalog;
    // The entry has the features of the first file, and the second file is nearly the same, so the
    // library points both files to the world group.
    catalog.entries.push_back(featureOnlyEntry("w", "KICK", "Kick_World_Asian", km::soundFeatures(body)));
    // The decay of 1.39 instead of 1.4 keeps the second file from being a repeat of the first
    // while leaving its length and pitch as they are.
    const auto records = classify({writeSound(plainFolder(dir), "Taiko Kick.wav", body),
                                   writeSound(plainFolder(dir), "Kicks/0001.wav", measuredSound(kmtest::decayingTone(55.0, 5.5, 1.39)))},
                                  &catalog, variant);
    EXPECT_EQ(records[0].group, "Kick_World_Asian");
    EXPECT_TRUE(records[0].ok) << records[0].problem;
    // The same group as the first file, but reached through the folder and the nearest sound, with
    // no word such as Taiko in the name. The longer ringing is therefore not excused and the kick
    // limit applies, although the group is still reported.
    EXPECT_EQ(records[1].group, "Kick_World_Asian");
    EXPECT_EQ(records[1].foundBy, "folder + sound");
    EXPECT_EQ(records[1].problem, "Too long for a kick");
    EXPECT_EQ(records[1].leftOut, "Too long for a kick");
    EXPECT_TRUE(records[1].canAddAnyway);
    EXPECT_FALSE(records[1].ok);
}

TEST(ClassifySound, ProgressCanStopTheRun) {
    kmtest::TempDir dir("km-classify");
    Paths files;
    for (int i = 0; i < 4; ++i) files.push_back(dir / ("missing" + std::to_string(i) + ".wav"));
    std::vector<std::uint64_t> calls;
    // Returning false at 2 asks for a stop. The argument is the number of files done, starting at
    // 1.
    const auto counted = [&](std::uint64_t done) {
        calls.push_back(done);
        return done < 2;
    };
    // The records finished before the stop are returned, so the caller gets two results for four
    // files and has to expect a shorter list.
    EXPECT_EQ(km::classifySoundFiles(files, base(), nullptr, counted).size(), 2u);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{1, 2}));
    calls.clear();
    // Neither this run nor the empty one below adds to `calls`: a run of one file reports no
    // progress, so a caller cannot wait for a final call.
    EXPECT_EQ(km::classifySoundFiles({files[0]}, base(), nullptr, counted).size(), 1u);
    EXPECT_TRUE(km::classifySoundFiles({}, base(), nullptr, counted).empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(km::classifySoundFiles(files, base(), nullptr, {}).size(), 4u);
}

}  // namespace
