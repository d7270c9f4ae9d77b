/*
 * Tests how a release manifest is read and judged. A light reader takes just the version and
 * notes, a full reader fills an UpdateManifest for one system, and checkForUpdate joins the full
 * reader's rules with the signature and the version comparisons. Most bad inputs are a valid
 * 0.9.11 manifest with one change, so the reason that comes back points at a single rule. Nothing
 * here uses the network or an installer file.
 */
#include "update/update_manifest.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/update_fixtures.h"
#include "update/update_settings.h"

namespace {

// Has the right form for a checksum, 64 lower-case hex digits. No file has to match it, because
// these tests stop at the manifest.
const std::string kSha(64, 'a');

// The manifest of 0.9.11 with one change made to its JSON.
std::string editedManifest(const std::function<void(nlohmann::json&)>& edit) {
    // Parsing and dumping may change spacing and key order. That is harmless where the readers go
    // by fields, but a signature covers exact bytes, so a text has to be signed after editing.
    nlohmann::json doc = nlohmann::json::parse(kmtest::linuxManifest("0.9.11", kSha, 1000));
    edit(doc);
    return doc.dump();
}

// The light reader needs the right product and a well-formed version given as a string, and no
// installer entry. The last row's notes alone are 65536 bytes, so the JSON around them takes the
// text over the limit.
TEST(UpdateManifest, LightReaderLearnsOnlyTheVersion) {
    const struct {
        const char* what;
        std::string text;
        bool ok;
        const char* version;
    } cases[] = {
        {"newer version", R"({"product": "kestomar", "version": "0.9.11", "notes": "a\tb"})", true, "0.9.11"},
        {"no installer entry needed", R"({"product": "kestomar", "version": "1.0"})", true, "1.0"},
        {"version as a number", R"({"product": "kestomar", "version": 0.9})", false, ""},
        {"bad version", R"({"product": "kestomar", "version": "0.9.x"})", false, ""},
        {"another product", R"({"product": "other", "version": "0.9.11"})", false, ""},
        {"not an object", R"(["kestomar"])", false, ""},
        {"empty", "", false, ""},
        {"over 64 KiB", R"({"product": "kestomar", "version": "0.9.11", "notes": ")" + std::string(65536, 'n') + "\"}",
         false, ""},
    };
    for (const auto& c : cases) {
        std::string version;
        std::string notes = "old";
        EXPECT_EQ(km::parseManifestVersion(c.text, version, notes), c.ok) << c.what;
        // The version is compared only after a success. The rows that fail make no promise about
        // what it holds.
        if (c.ok) {
            EXPECT_EQ(version, c.version) << c.what;
        }
    }
    std::string version;
    std::string notes;
    // The first row's notes hold a JSON escape for a tab, which the reader returns as a space.
    ASSERT_TRUE(km::parseManifestVersion(cases[0].text, version, notes));
    EXPECT_EQ(notes, "a b");
}

// Each row expects the reason of the first rule it breaks. The size limits are inclusive: 400 MiB
// is 400 * 1048576 = 419430400, which passes, and one byte more is out of range, as is 0. A
// negative or fractional size is not a number out of range but an incomplete entry.
TEST(UpdateManifest, FullReaderReasons) {
    using J = nlohmann::json;
    const struct {
        const char* what;
        std::string text;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"accepted", kmtest::linuxManifest("0.9.11", kSha, 1000), ""},
        {"largest size", editedManifest([](J& d) { d["linux"]["bytes"] = 419430400; }), ""},
        {"empty", "", "manifest size"},
        {"not JSON", "{", "manifest is not JSON"},
        {"an array", "[]", "manifest is not JSON"},
        {"no product", editedManifest([](J& d) { d.erase("product"); }), "not a KESTO MAR manifest"},
        {"no version", editedManifest([](J& d) { d["version"] = 11; }), "no version"},
        {"bad version", editedManifest([](J& d) { d["version"] = "v0.9.11"; }), "bad version"},
        {"only a Windows entry", editedManifest([](J& d) { d["win"] = d["linux"]; d.erase("linux"); }),
         "no installer for this system"},
        {"entry not an object", editedManifest([](J& d) { d["linux"] = "x"; }), "no installer for this system"},
        {"no file", editedManifest([](J& d) { d["linux"].erase("file"); }), "installer entry incomplete"},
        {"negative size", editedManifest([](J& d) { d["linux"]["bytes"] = -5; }), "installer entry incomplete"},
        {"fractional size", editedManifest([](J& d) { d["linux"]["bytes"] = 10.5; }), "installer entry incomplete"},
        {"file of another version", editedManifest([](J& d) { d["linux"]["file"] = "Kestomar-0.9.12-linux-x86_64.deb"; }),
         "unexpected installer name"},
        {"a path as the file", editedManifest([](J& d) { d["linux"]["file"] = "../Kestomar-0.9.11-linux-x86_64.deb"; }),
         "unexpected installer name"},
        {"upper-case checksum", editedManifest([](J& d) { d["linux"]["sha256"] = std::string(64, 'A'); }), "bad checksum"},
        {"short checksum", editedManifest([](J& d) { d["linux"]["sha256"] = std::string(63, 'a'); }), "bad checksum"},
        {"size 0", editedManifest([](J& d) { d["linux"]["bytes"] = 0; }), "installer size out of range"},
        {"size over 400 MiB", editedManifest([](J& d) { d["linux"]["bytes"] = 419430401; }), "installer size out of range"},
    };
    for (const auto& c : cases) {
        km::UpdateManifest m;
        // Starts filled so that a failure has to clear it. A caller that overlooks the false
        // result then finds no version, not a mix of old and new fields.
        m.version = "stale";
        std::string reason;
        const bool ok = km::parseUpdateManifest(c.text, km::UpdateSystem::Linux, m, reason);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.what << ": " << reason;
        if (!ok) {
            EXPECT_EQ(reason, c.reason) << c.what;
            EXPECT_EQ(m.version, "") << c.what;
        }
    }
    km::UpdateManifest m;
    std::string reason;
    ASSERT_TRUE(km::parseUpdateManifest(kmtest::linuxManifest("0.9.11", kSha, 1000), km::UpdateSystem::Linux, m, reason));
    EXPECT_EQ(m.file, "Kestomar-0.9.11-linux-x86_64.deb");
    EXPECT_EQ(m.bytes, 1000u);
    // The file name goes straight into the request path. The reader accepts only the name that
    // belongs to the version, which is what keeps a name with "../" out of it.
    EXPECT_EQ(km::installerUrlPath(m), "/downloads/Kestomar-0.9.11-linux-x86_64.deb");
    // The Windows build reads its own entry.
    const std::string win = editedManifest([](nlohmann::json& d) {
        // The document now has both entries, and the system argument decides which one is read and
        // which file name is expected.
        d["win"] = {{"file", "Kestomar-0.9.11-win64-setup.exe"}, {"sha256", kSha}, {"bytes", 5}};
    });
    EXPECT_TRUE(km::parseUpdateManifest(win, km::UpdateSystem::Windows, m, reason)) << reason;
}

// The running version is 0.9.10 in every row. A manifest has to be signed by the given key for the
// update namespace, be newer than the running version, and not be older than the highest one
// signed before.
TEST(UpdateManifest, CheckForUpdateJoinsSignatureManifestAndVersions) {
    const kmtest::TestSigningKey key(true);
    const kmtest::TestSigningKey stranger(true);
    const std::string newer = kmtest::linuxManifest("0.9.11", kSha, 1000);
    const std::string running = kmtest::linuxManifest("0.9.10", kSha, 1000);
    // Older only in relation to the row's 0.9.13. 0.9.12 is newer than the running 0.9.10, so the
    // highest signed version alone refuses it.
    const std::string older = kmtest::linuxManifest("0.9.12", kSha, 1000);
    const auto sign = [&](const std::string& text) { return key.sign(text, km::kUpdateNamespace); };
    // Equality counts differently in the two comparisons: 0.9.11 passes against a highest signed
    // 0.9.11, so the same release can be fetched again, while 0.9.10 against the running 0.9.10 is
    // no update. The added space leaves the JSON valid, so only the signature over the exact bytes
    // catches it.
    const struct {
        const char* what;
        std::string manifest;
        std::string signature;
        const char* highestSigned;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"newer and signed", newer, sign(newer), "", ""},
        {"equal to the highest signed", newer, sign(newer), "0.9.11", ""},
        {"signed by another key", newer, stranger.sign(newer, km::kUpdateNamespace), "",
         "manifest signature: signed by another key"},
        {"signed for another purpose", newer, key.sign(newer, "file"), "",
         "manifest signature: signature for another purpose"},
        {"one space added after signing", newer + " ", sign(newer), "", "manifest signature: signature does not match"},
        {"no signature", newer, "", "", "manifest signature: not a signature"},
        {"the running version", running, sign(running), "", "no newer version"},
        {"older than one already installed", older, sign(older), "0.9.13", "older than a version already offered"},
        {"signed but broken", "{}", sign("{}"), "", "not a KESTO MAR manifest"},
    };
    for (const auto& c : cases) {
        km::UpdateManifest m;
        std::string reason;
        // The last argument puts the test's key in place of the one built in, so these rows give
        // the same results in any build.
        const bool ok = km::checkForUpdate(c.manifest, c.signature, km::UpdateSystem::Linux, "0.9.10", c.highestSigned,
                                           m, reason, &key.publicKey());
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.what << ": " << reason;
        if (!ok) {
            EXPECT_EQ(reason, c.reason) << c.what;
        } else {
            EXPECT_EQ(m.version, "0.9.11") << c.what;
        }
    }
}

// Which branch runs depends on the key line compiled into this build, so one run covers only one
// of them.
TEST(UpdateManifest, ABuildWithoutAKeyTrustsNothing) {
    km::SshPublicKey key;
    if (std::string(km::kUpdateKeyLine).empty()) {
        EXPECT_FALSE(km::loadUpdateKey(key));
        km::UpdateManifest m;
        std::string reason;
        const kmtest::TestSigningKey anyKey(true);
        const std::string text = kmtest::linuxManifest("0.9.11", kSha, 1000);
        // The key argument is left out, so the built-in key is used. Manifest, signature and
        // versions are otherwise in order, which leaves the absent key as the only ground for
        // refusal.
        EXPECT_FALSE(km::checkForUpdate(text, anyKey.sign(text, km::kUpdateNamespace), km::UpdateSystem::Linux, "0.9.10",
                                        "", m, reason));
        EXPECT_EQ(reason, "no update key in this build");
    } else {
        // A release build's key must be the security-key kind the maker signs with.
        EXPECT_TRUE(km::loadUpdateKey(key));
        EXPECT_EQ(key.type, km::kSkSshEd25519);
    }
}

}  // namespace
