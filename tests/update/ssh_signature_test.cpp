/*
 * Checks signature verification from the bottom up: raw Ed25519, base64, public keys and the
 * reader of length-prefixed strings, then the whole SSHSIG check and its result codes. Most
 * signatures are made by the test fixtures, so a case can start from a valid one and change a
 * single place. The last test puts ssh-keygen on the other side, because a mistake shared by the
 * fixtures and the checker would otherwise go unnoticed. It needs that program on the machine.
 */
#include "update/ssh_signature.h"

#include <sodium.h>

#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace {

// The namespace is part of what gets signed, so the signer and the check must name the same one.
constexpr const char* kTestNs = "kestomar-test1";
// The line break at the end belongs to the signed bytes.
const std::string kMessage = "{\"product\": \"kestomar\", \"version\": \"0.9.11\"}\n";

// Two digits make one byte, so "af82" gives af and 82. A single digit left at the end is dropped
// without a word, and std::stoi throws on a pair that does not start with a hex digit. Callers
// that need a fixed length check it themselves.
km::Bytes fromHex(const std::string& hex) {
    km::Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Published known answers for messages of 0, 1, 2 and 64 bytes, which tie the check to the
// standard and not to the fixtures' own signing.
TEST(Ed25519, Rfc8032Vectors) {
    const struct {
        const char* secret;
        const char* publicKey;
        const char* message;
        const char* signature;
    } vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
        {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
         "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.publicKey);
        const km::Bytes pk = fromHex(v.publicKey);
        const km::Bytes msg = fromHex(v.message);
        km::Bytes sig = fromHex(v.signature);
        // These two stop the test at once, because ed25519Verify gets bare pointers to the key and
        // the signature without lengths. A vector that is too short would be read past its end.
        ASSERT_EQ(pk.size(), 32u);
        ASSERT_EQ(sig.size(), 64u);
        // For the first vector msg is empty and data() may be null, so a null pointer with length
        // 0 has to work as an empty message.
        EXPECT_TRUE(km::ed25519Verify(sig.data(), pk.data(), msg.data(), msg.size()));
        // Byte 10 lies in the first half of the signature, and one flipped bit there must be
        // enough to refuse it. The second xor with the same value puts the byte back, so the last
        // check fails on the message alone.
        sig[10] ^= 0x20;
        EXPECT_FALSE(km::ed25519Verify(sig.data(), pk.data(), msg.data(), msg.size()));
        sig[10] ^= 0x20;
        km::Bytes other = msg;
        // A zero byte at the end shows that the length counts too: the empty message becomes one
        // of a single byte.
        other.push_back(0);
        EXPECT_FALSE(km::ed25519Verify(sig.data(), pk.data(), other.data(), other.size()));
    }
}

// White space is skipped, which armoured text needs because its body is broken into lines. Padding
// is strict: "TQ==" gives one byte, but a third sign or a letter after the padding is refused, and
// so is the '-' of the URL alphabet.
TEST(SshSignature, Base64) {
    const struct {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"", true, ""},
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"T W\tF\r\nu", true, "Man"},
        {"TQ===", false, ""},
        {"TQ=a", false, ""},
        {"TW*u", false, ""},
        {"TW-u", false, ""},
    };
    for (const auto& c : cases) {
        km::Bytes out;
        EXPECT_EQ(km::base64Decode(c.text, out), c.ok) << c.text;
        // Nothing is laid down about what out holds after a refusal.
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
}

TEST(SshSignature, PublicKeyBlobsAndLines) {
    const kmtest::TestSigningKey sk(true);
    const kmtest::TestSigningKey plain(false);
    km::SshPublicKey key;
    ASSERT_TRUE(km::parsePublicKeyLine(sk.publicKeyLine(), key));
    EXPECT_EQ(key.type, km::kSkSshEd25519);
    EXPECT_EQ(std::string(key.application.begin(), key.application.end()), "ssh:kestomar-test");
    // Parsed into the same object on purpose: the application string of the security key must be
    // gone afterwards, since a plain key has none.
    ASSERT_TRUE(km::parsePublicKeyLine(plain.publicKeyLine(), key));
    EXPECT_EQ(key.type, km::kSshEd25519);
    EXPECT_TRUE(key.application.empty());

    const std::string line = sk.publicKeyLine();
    // The line is type, base64 and comment with blanks between, so the base64 lies between the
    // first and the last blank. This works only while the comment holds no blank of its own.
    const std::string blob64 = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    // In the last row the 8 characters taken off are two whole groups of four, so the rest still
    // decodes, and the refusal has to come from the string lengths inside the blob.
    const struct {
        const char* what;
        std::string line;
    } refused[] = {
        {"empty", ""},
        {"no blank", "sk-ssh-ed25519@openssh.com"},
        {"blank last", "sk-ssh-ed25519@openssh.com "},
        {"type differs from the blob's", "ssh-ed25519 " + blob64},
        {"not base64", "sk-ssh-ed25519@openssh.com AAAA*"},
        {"truncated blob", "sk-ssh-ed25519@openssh.com " + blob64.substr(0, blob64.size() - 8)},
    };
    for (const auto& r : refused) EXPECT_FALSE(km::parsePublicKeyLine(r.line, key)) << r.what;

    // Built by hand as a type and a key, each behind a length of 4 bytes: 4 + 11 + 4 + 32 = 51
    // bytes. One more byte must be refused.
    km::Bytes blob;
    km::putSshString(blob, "ssh-ed25519");
    km::putSshString(blob, std::string(32, 'k'));
    EXPECT_TRUE(km::parsePublicKeyBlob(blob, key));
    blob.push_back(0);
    EXPECT_FALSE(km::parsePublicKeyBlob(blob, key)) << "a byte after the last string";
    // One byte short of an Ed25519 key, with a length prefix that tells the truth, so only the key
    // size can be at fault.
    km::Bytes shortKey;
    km::putSshString(shortKey, "ssh-ed25519");
    km::putSshString(shortKey, std::string(31, 'k'));
    EXPECT_FALSE(km::parsePublicKeyBlob(shortKey, key));
    // Both strings are well formed and the key has 32 bytes, so the type name alone causes the
    // refusal.
    km::Bytes rsa;
    km::putSshString(rsa, "ssh-rsa");
    km::putSshString(rsa, std::string(32, 'k'));
    EXPECT_FALSE(km::parsePublicKeyBlob(rsa, key));
}

// A failed read is final: the reader does not look for the next string but returns empty ones from
// then on. An empty string in the data reads the same way, so only ok() tells the two apart.
TEST(SshSignature, ReaderStopsAtTheFirstBadString) {
    km::Bytes bytes;
    km::putSshString(bytes, "ok");
    bytes.insert(bytes.end(), {0, 0, 0, 20, 'x'});  // claims 20 bytes, 10 follow
    km::putSshString(bytes, "never");
    km::SshReader reader(bytes);
    EXPECT_EQ(reader.readString(), (km::Bytes{'o', 'k'}));
    EXPECT_TRUE(reader.readString().empty());
    EXPECT_FALSE(reader.ok());
    EXPECT_TRUE(reader.readString().empty());

    km::Bytes huge = {0, 1, 0, 1};  // 65,537 bytes
    // All the bytes claimed are really there, so it is the limit on the length that refuses the
    // string and not a lack of data.
    huge.resize(4 + 65537, 'h');
    km::SshReader big(huge);
    EXPECT_TRUE(big.readString().empty());
    EXPECT_FALSE(big.ok());
}

// The blob with the string at `index` (0 = key, 1 = namespace, 2 = reserved, 3 = hash, 4 = signature)
// replaced.
km::Bytes withString(const km::Bytes& blob, int index, const km::Bytes& replacement) {
    // The magic of 6 bytes and the version of 4 have no length prefix, so they are copied as they
    // are and the reader starts behind them. The blob must hold at least these 10 bytes.
    km::Bytes out(blob.begin(), blob.begin() + 10);
    km::SshReader reader(blob.data() + 10, blob.size() - 10);
    for (int i = 0; i < 5; ++i) {
        // Read even when it is about to be replaced, since the reader has to move past it to reach
        // the next one.
        const km::Bytes s = reader.readString();
        const km::Bytes& put = i == index ? replacement : s;
        // Writes the length anew, so a replacement of another size still leaves a well-formed
        // blob.
        km::putSshString(out, put.data(), put.size());
    }
    return out;
}

// Each row changes one thing about a valid signature or its message, so the code expected belongs
// to that change.
TEST(SshSignature, EveryResultOfTheCheck) {
    const kmtest::TestSigningKey key(true);
    const kmtest::TestSigningKey stranger(true);
    const kmtest::TestSigningKey plainKey(false);
    const km::SshPublicKey& trusted = key.publicKey();
    const km::Bytes good = key.signatureBlob(kMessage, kTestNs);
    const std::string goodText = kmtest::armourSignature(good);

    km::Bytes rsaKey;
    km::putSshString(rsaKey, "ssh-rsa");
    km::putSshString(rsaKey, std::string(32, 'k'));
    km::Bytes trailing = good;
    trailing.push_back(0);
    km::Bytes badVersion = good;
    // The version is big-endian in bytes 6 to 9, so changing the last of them turns 1 into 2.
    badVersion[9] = 2;
    km::Bytes notSshsig = good;
    notSshsig[0] = 'X';
    // The base64 between the marker lines, with its own last line break. The begin marker has 29
    // characters, so its line break is at 29 and the body starts at 30.
    const std::string body = goodText.substr(goodText.find('\n') + 1, goodText.find("-----END") - goodText.find('\n') - 1);
    std::string spaced = goodText;
    // One step over the line break and four into the base64, so the white space falls between two
    // groups of four characters.
    spaced.insert(goodText.find('\n') + 5, " \n\t ");
    kmtest::SignatureParts untouched;
    // A security key sets the lowest flag bit when it is touched. The flags are covered by the
    // signature, so this one is sound in itself and refused only for the missing touch.
    untouched.flags = 0;
    kmtest::SignatureParts sha256;
    sha256.hashName = "sha256";
    kmtest::SignatureParts md5;
    md5.hashName = "md5";

    // The row over 64 KiB only adds blanks after the end marker, so its size alone is refused. The
    // rows with another key and a plain key hold signatures that are good in themselves but come
    // from a key other than the expected one.
    const struct {
        const char* what;
        std::string text;
        std::string message;
        int result;
    } cases[] = {
        {"valid", goodText, kMessage, km::kSignatureValid},
        {"valid with a sha256 hash", key.sign(kMessage, kTestNs, sha256), kMessage, km::kSignatureValid},
        {"blanks and line breaks inside the base64", spaced, kMessage, km::kSignatureValid},
        {"empty text", "", kMessage, km::kNotASignature},
        {"markers with an empty body", "-----BEGIN SSH SIGNATURE-----\n-----END SSH SIGNATURE-----\n", kMessage,
         km::kNotASignature},
        {"end marker first", "-----END SSH SIGNATURE-----\n" + body + "-----BEGIN SSH SIGNATURE-----\n", kMessage,
         km::kNotASignature},
        {"no end marker", goodText.substr(0, goodText.find("-----END")), kMessage, km::kNotASignature},
        {"a stray character", "-----BEGIN SSH SIGNATURE-----\n*" + body + "-----END SSH SIGNATURE-----\n", kMessage,
         km::kNotASignature},
        {"over 64 KiB", goodText + std::string(65536, ' '), kMessage, km::kNotASignature},
        {"not SSHSIG", kmtest::armourSignature(notSshsig), kMessage, km::kMalformedSignature},
        {"version 2", kmtest::armourSignature(badVersion), kMessage, km::kMalformedSignature},
        {"truncated blob", kmtest::armourSignature(km::Bytes(good.begin(), good.end() - 3)), kMessage,
         km::kMalformedSignature},
        {"only the magic", kmtest::armourSignature(km::Bytes(good.begin(), good.begin() + 6)), kMessage,
         km::kMalformedSignature},
        {"a byte after the strings", kmtest::armourSignature(trailing), kMessage, km::kMalformedSignature},
        {"another hash", key.sign(kMessage, kTestNs, md5), kMessage, km::kMalformedSignature},
        {"unknown key type", kmtest::armourSignature(withString(good, 0, rsaKey)), kMessage, km::kUnknownKeyType},
        {"another key", stranger.sign(kMessage, kTestNs), kMessage, km::kOtherKey},
        {"a plain key", plainKey.sign(kMessage, kTestNs), kMessage, km::kOtherKey},
        {"another namespace", key.sign(kMessage, "file"), kMessage, km::kOtherNamespace},
        {"not touched", key.sign(kMessage, kTestNs, untouched), kMessage, km::kKeyNotTouched},
        {"other bytes", goodText, kMessage + " ", km::kSignatureMismatch},
        {"one byte changed", goodText, "{\"product\": \"kestomar\", \"version\": \"0.9.12\"}\n", km::kSignatureMismatch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(km::verifySshSignature(c.text, c.message, kTestNs, trusted), c.result) << c.what;
    }
}

// A security key's signature string ends in 5 bytes without a length prefix: one of flags and a
// counter of 4. Nothing in the string announces them, so their number has to be checked exactly.
TEST(SshSignature, SecurityKeySignatureTailIsChecked) {
    const kmtest::TestSigningKey key(true);
    const km::Bytes good = key.signatureBlob(kMessage, kTestNs);
    // Take the signature string apart and rebuild it with a tail of the wrong length.
    km::SshReader reader(good.data() + 10, good.size() - 10);
    km::Bytes strings[5];
    for (auto& s : strings) s = reader.readString();
    // Index 4 is the signature. withString gives the changed string a fitting outer length, so the
    // blob itself still parses and the refusal comes from the tail.
    km::Bytes longer = strings[4];
    longer.push_back(0);
    // Leaves 4 of the 5 tail bytes, so the counter is cut short.
    km::Bytes shorter(strings[4].begin(), strings[4].end() - 1);
    EXPECT_EQ(km::verifySshSignature(kmtest::armourSignature(withString(good, 4, longer)), kMessage, kTestNs,
                                     key.publicKey()),
              km::kMalformedSignature);
    EXPECT_EQ(km::verifySshSignature(kmtest::armourSignature(withString(good, 4, shorter)), kMessage, kTestNs,
                                     key.publicKey()),
              km::kMalformedSignature);
}

TEST(SshSignature, ResultTexts) {
    EXPECT_STREQ(km::signatureResultText(km::kOtherNamespace), "signature for another purpose");
    EXPECT_STREQ(km::signatureResultText(km::kKeyNotTouched), "signed without touching the key");
    // An unknown code still gets a text and not a null pointer, so a caller can print whatever it
    // has.
    EXPECT_STREQ(km::signatureResultText(99), "?");
}

// ssh-keygen, which no one here wrote, signs with a plain key and checks our security-key
// signatures; both sides must agree with the check.
TEST(SshSignature, AgreesWithSshKeygen) {
    kmtest::TempDir dir;
    const std::string keyFile = (dir / "key").string();
    // Each step here stops the test when it fails, because the later ones read the files it
    // leaves.
    ASSERT_EQ(kmtest::runProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", keyFile}).exit_code, 0)
        << "ssh-keygen comes with openssh-client (scripts/deps)";
    const auto messageFile = dir / "manifest.json";
    kmtest::writeFile(messageFile, kMessage);
    // ssh-keygen puts the signature beside the message, under the same name with ".sig" added.
    ASSERT_EQ(kmtest::runProgram("ssh-keygen", {"-Y", "sign", "-f", keyFile, "-n", kTestNs, messageFile.string()}).exit_code, 0);
    const std::string signature = kmtest::readFile(dir / "manifest.json.sig");
    // The .pub file ends in a line break, which is cut off so that the parser gets the bare line.
    std::string pubLine = kmtest::readFile(dir / "key.pub");
    while (!pubLine.empty() && (pubLine.back() == '\n' || pubLine.back() == '\r')) pubLine.pop_back();
    km::SshPublicKey trusted;
    ASSERT_TRUE(km::parsePublicKeyLine(pubLine, trusted)) << pubLine;
    // One signature is checked four times: as it is, then with another message, another namespace
    // and another key. A plain key has no touch flag, so it passes without one when it is the
    // expected key.
    EXPECT_EQ(km::verifySshSignature(signature, kMessage, kTestNs, trusted), km::kSignatureValid);
    EXPECT_EQ(km::verifySshSignature(signature, kMessage + "x", kTestNs, trusted), km::kSignatureMismatch);
    EXPECT_EQ(km::verifySshSignature(signature, kMessage, "kestomar-other", trusted), km::kOtherNamespace);
    EXPECT_EQ(km::verifySshSignature(signature, kMessage, kTestNs, kmtest::TestSigningKey(false).publicKey()),
              km::kOtherKey);

    // Our security-key signatures, in the form the tests build them, read by ssh-keygen.
    const kmtest::TestSigningKey sk(true);
    // A line of the allowed signers file is a name followed by the public key, and the name must
    // be the one given with -I below.
    kmtest::writeFile(dir / "allowed", "test@kestomar " + sk.publicKeyLine() + "\n");
    kmtest::writeFile(dir / "sk.sig", sk.sign(kMessage, kTestNs));
    const auto otherFile = dir / "other.json";
    kmtest::writeFile(otherFile, kMessage + " ");
    // ssh-keygen reads the message to verify from its standard input, so the path goes to
    // runProgram separately and not among the arguments.
    const auto sshVerify = [&](const std::filesystem::path& message) {
        return kmtest::runProgram("ssh-keygen", {"-Y", "verify", "-f", (dir / "allowed").string(), "-I", "test@kestomar",
                                                 "-n", kTestNs, "-s", (dir / "sk.sig").string()},
                                  message)
            .exit_code;
    };
    EXPECT_EQ(sshVerify(messageFile), 0);
    // The added blank must make ssh-keygen refuse, which shows that the 0 above depends on the
    // message and not just on the files being readable.
    EXPECT_NE(sshVerify(otherFile), 0);
}

}  // namespace
