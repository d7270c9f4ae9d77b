/*
 * Checks a three-layer integer network: its embedded tables pass the digest, shape and range
 * checks, damaged tables are refused with the right text, and inference gives results worked out
 * by hand. Tests that need other tables build a NetworkCopy, which owns the numbers in vectors and
 * shows them to the library as raw layer pointers. After an edit, a copy is checked against the
 * committed digest to provoke a mismatch, or against its own fresh digest so that only shapes or
 * ranges can fail. The inference tests skip the check and hand the layers straight to
 * runGenreModel.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/genre_network.h"
#include "model/sha.h"

namespace {

// The digest of the committed weights (resources/genre_weights.bin).
constexpr const char* kCommittedDigest = "78721c494a285e9b329145379697a7cbbeff6ca0796694a5b2d29999b87193bd";

// A changeable copy of a layer table.
struct NetworkCopy {
    // Row-major, one row per unit: the weight of input c for unit r is at r * cols + c.
    std::array<std::vector<std::int8_t>, 3> weights;
    std::array<std::vector<std::int32_t>, 3> bias;
    std::array<std::vector<std::int32_t>, 3> multiplier;
    std::array<std::vector<std::uint8_t>, 3> shift;
    // Holds raw pointers into the vectors above. Moving a NetworkCopy keeps those buffers, but a
    // plain copy would still point into its source until point() is called on it.
    std::array<km::GenreLayer, 3> layers;

    // All-zero layers of the given shapes; the last has no requantisation.
    NetworkCopy(std::array<int, 3> rows, std::array<int, 3> cols) {
        for (std::size_t l = 0; l < 3; ++l) {
            weights[l].assign(static_cast<std::size_t>(rows[l] * cols[l]), 0);
            bias[l].assign(static_cast<std::size_t>(rows[l]), 0);
            if (l < 2) {
                // With shift 30 this is a factor of exactly 1 (2^30 / 2^30), so a hidden unit that
                // a test leaves alone passes its sum on, subject only to rectifying and
                // saturation.
                multiplier[l].assign(static_cast<std::size_t>(rows[l]), 1 << 30);
                shift[l].assign(static_cast<std::size_t>(rows[l]), 30);
            }
            layers[l] = {rows[l], cols[l], nullptr, nullptr, nullptr, nullptr};
        }
        // The pointers were null until here; they can be set only once the vectors have their
        // final size.
        point();
    }
    NetworkCopy() : NetworkCopy({km::kGenreHidden, km::kGenreHidden, km::kGenreOutputs},
                                {km::kGenreInputs, km::kGenreHidden, km::kGenreHidden}) {}

    // Starts from zeroed tables of the standard shapes and overwrites them with the embedded
    // numbers, so a test can change single values.
    static NetworkCopy ofEmbedded() {
        NetworkCopy copy;
        const auto& source = km::genreLayers();
        for (std::size_t l = 0; l < 3; ++l) {
            const km::GenreLayer& s = source[l];
            copy.weights[l].assign(s.weights, s.weights + s.rows * s.cols);
            copy.bias[l].assign(s.bias, s.bias + s.rows);
            // The output layer has no multiplier or shift, so its two vectors stay empty.
            if (s.multiplier != nullptr) {
                copy.multiplier[l].assign(s.multiplier, s.multiplier + s.rows);
                copy.shift[l].assign(s.shift, s.shift + s.rows);
            }
        }
        // assign() may move a vector's buffer, so the pointers are taken again.
        copy.point();
        return copy;
    }

    void point() {
        for (std::size_t l = 0; l < 3; ++l) {
            layers[l].weights = weights[l].data();
            layers[l].bias = bias[l].data();
            // The output layer gets an explicit null, since data() of an empty vector need not be
            // null.
            layers[l].multiplier = l < 2 ? multiplier[l].data() : nullptr;
            layers[l].shift = l < 2 ? shift[l].data() : nullptr;
        }
    }

    // Hashes the bytes of the layers in order, read through the pointers, so edits made in place
    // count at once.
    std::string digest() const {
        std::string bytes;
        for (const km::GenreLayer& layer : layers) km::appendGenreLayerBytes(bytes, layer);
        return km::sha256Hex(bytes.data(), bytes.size());
    }

    km::GenreModel check(const std::string& expected) const {
        km::GenreModel model;
        km::checkGenreModel(model, layers.data(), layers.size(), expected);
        return model;
    }
};

TEST(GenreNetwork, TheCommittedWeightsPassTheirCheck) {
    const km::GenreModel& model = km::genreModel();
    EXPECT_TRUE(model.ok) << model.error;
    EXPECT_EQ(model.error, "");
    EXPECT_EQ(model.sha256, kCommittedDigest);
    EXPECT_EQ(km::genreWeightsSha256(), kCommittedDigest);
    // Same address: repeated calls return one shared record.
    EXPECT_EQ(&km::genreModel(), &model);
    const auto& layers = km::genreLayers();
    EXPECT_EQ(layers[0].cols, 205);
    EXPECT_EQ(layers[2].rows, 101);
    EXPECT_EQ(layers[2].multiplier, nullptr);
    // Shows that copying loses nothing, which the tampering test relies on.
    EXPECT_EQ(NetworkCopy::ofEmbedded().digest(), kCommittedDigest);
}

// The digest is taken over the layers alone, so a shifted label table would misname outputs
// without failing it.
TEST(GenreNetwork, LabelsFollowTheOutputOrder) {
    EXPECT_STREQ(km::genreLabels[0].genre, "classic_house");
    EXPECT_STREQ(km::genreLabels[13].genre, "house_bigroom");
    EXPECT_STREQ(km::genreLabels[14].family, "Techno");
    EXPECT_STREQ(km::genreLabels[81].genre, "bhangra");
    EXPECT_STREQ(km::genreLabels[81].family, "South Asia");
    EXPECT_STREQ(km::genreLabels[96].genre, "neosoul");
    EXPECT_STREQ(km::genreLabels[100].genre, "future_house");
    EXPECT_STREQ(km::genreLabels[100].family, "House");
}

TEST(GenreNetwork, TamperedTablesFailTheCheck) {
    const NetworkCopy good = NetworkCopy::ofEmbedded();
    EXPECT_TRUE(good.check(kCommittedDigest).ok);

    // A changed weight keeps shapes and ranges but not the digest; the record holds the new one.
    NetworkCopy changed = NetworkCopy::ofEmbedded();
    // Picks 6 when the weight is already 5, so the value changes whatever it was.
    changed.weights[1][77] = static_cast<std::int8_t>(changed.weights[1][77] == 5 ? 6 : 5);
    km::GenreModel model = changed.check(kCommittedDigest);
    EXPECT_FALSE(model.ok);
    EXPECT_EQ(model.error, "weights do not match their sha256");
    EXPECT_EQ(model.sha256, changed.digest());
    EXPECT_NE(model.sha256, kCommittedDigest);

    // A digest one character off, or cut short, fails too.
    std::string wrong = kCommittedDigest;
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    EXPECT_EQ(good.check(wrong).error, "weights do not match their sha256");
    EXPECT_EQ(good.check(std::string(kCommittedDigest).substr(0, 63)).error, "weights do not match their sha256");

    struct RangeCase {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*tamper)(NetworkCopy&);
    };
    // The bias limits leave room for the largest possible sum of products, cols * 127 * 127. For
    // an output unit that is 2580640, and the bias used here plus that gives 2147483648, one above
    // the 32-bit maximum. The negative case reaches -2147483648, which would fit in 32 bits but is
    // refused too, so the limit is the same on both sides.
    const RangeCase ranges[] = {
        {"shift 0", [](NetworkCopy& n) { n.shift[0][3] = 0; }},
        {"shift 63", [](NetworkCopy& n) { n.shift[1][159] = 63; }},
        {"negative multiplier", [](NetworkCopy& n) { n.multiplier[1][0] = -1; }},
        {"bias too large", [](NetworkCopy& n) { n.bias[2][100] = static_cast<std::int32_t>(2147483648LL - 160 * 127 * 127); }},
        {"bias too small", [](NetworkCopy& n) { n.bias[0][0] = static_cast<std::int32_t>(-(2147483648LL - 205 * 127 * 127)); }},
    };
    for (const RangeCase& c : ranges) {
        NetworkCopy bad = NetworkCopy::ofEmbedded();
        c.tamper(bad);
        model = bad.check(bad.digest());  // even with its own digest
        EXPECT_FALSE(model.ok) << c.what;
        EXPECT_EQ(model.error, "a layer fails the range check") << c.what;
        EXPECT_EQ(model.sha256, bad.digest()) << c.what;
    }
    // The largest bias that still fits passes.
    NetworkCopy edge = NetworkCopy::ofEmbedded();
    // One less than the refused bias: 2144903007 + 2580640 = 2147483647.
    edge.bias[2][0] = 2147483647 - 160 * 127 * 127;
    EXPECT_TRUE(edge.check(edge.digest()).ok);
}

TEST(GenreNetwork, WrongShapesOverrideOtherFaults) {
    NetworkCopy narrow({160, 160, 101}, {204, 160, 160});
    km::GenreModel model = narrow.check(narrow.digest());
    EXPECT_FALSE(model.ok);
    EXPECT_EQ(model.error, "unexpected layer shapes");

    narrow.shift[0][0] = 0;  // a range fault as well: the shape text still wins
    EXPECT_EQ(narrow.check(narrow.digest()).error, "unexpected layer shapes");

    NetworkCopy requantisedOutput;
    requantisedOutput.multiplier[2].assign(101, 1);
    requantisedOutput.shift[2].assign(101, 1);
    // Set by hand, because point() would put the output layer's pointers back to null.
    requantisedOutput.layers[2].multiplier = requantisedOutput.multiplier[2].data();
    requantisedOutput.layers[2].shift = requantisedOutput.shift[2].data();
    EXPECT_EQ(requantisedOutput.check(requantisedOutput.digest()).error, "unexpected layer shapes");

    NetworkCopy plainHidden;
    plainHidden.layers[1].multiplier = nullptr;
    plainHidden.layers[1].shift = nullptr;
    EXPECT_EQ(plainHidden.check(plainHidden.digest()).error, "unexpected layer shapes");

    // Hidden layers with their column counts exchanged: the total number of weights is unchanged,
    // so only a per-layer comparison notices.
    NetworkCopy swapped({160, 160, 101}, {160, 205, 160});
    EXPECT_EQ(swapped.check(swapped.digest()).error, "unexpected layer shapes");

    // The control case: all-zero tables of the right shapes pass. The const reference keeps the
    // temporary alive to the end of the test.
    const NetworkCopy& fine = NetworkCopy();
    EXPECT_TRUE(fine.check(fine.digest()).ok);
}

TEST(GenreNetwork, InferenceRectifiesRoundsAndSaturates) {
    NetworkCopy net;
    std::array<std::int8_t, km::kGenreInputs> input{};
    input[0] = 100;
    input[1] = -50;
    // Hidden 1: unit 0 = 100 x 2 = 200 at factor 1/2 -> 100; unit 1 negative -> 0;
    // unit 2 saturates; units 3 and 4 sit at the rounding edge with shift 4 (adds 8).
    net.weights[0][0 * 205 + 0] = 2;
    // (200 * 1 + 1) >> 1 = 100: half the divisor is added before the shift, and here it does not
    // change the result.
    net.multiplier[0][0] = 1;
    net.shift[0][0] = 1;
    // The factor stays 1, so the zero comes from rectifying and not from scaling.
    net.weights[0][1 * 205 + 1] = 3;  // -150
    net.weights[0][2 * 205 + 0] = 127;
    net.multiplier[0][2] = 1;
    net.shift[0][2] = 1;  // 12700 / 2 -> 127
    net.bias[0][3] = 8;   // 8 x 1 + 8 >> 4 = 1
    net.multiplier[0][3] = 1;
    net.shift[0][3] = 4;
    net.bias[0][4] = 7;  // 7 + 8 >> 4 = 0
    net.multiplier[0][4] = 1;
    net.shift[0][4] = 4;
    net.bias[0][5] = 0;  // exactly 0 stays 0
    // Hidden 2: unit 0 copies hidden 1 unit 0, unit 1 adds units 2 and 3.
    net.weights[1][0 * 160 + 0] = 1;
    net.multiplier[1][0] = 1;
    net.shift[1][0] = 1;  // (100 + 1) >> 1 = 50
    net.weights[1][1 * 160 + 2] = 1;
    net.weights[1][1 * 160 + 3] = 1;
    // The same factor of 1 written with a smaller shift; the sum is 127 + 1 from the saturated
    // unit 2 and the rounded unit 3.
    net.multiplier[1][1] = 1 << 20;
    net.shift[1][1] = 20;  // 128 -> saturates at 127
    // Output: negative sums pass through.
    net.weights[2][0 * 160 + 0] = -3;
    net.bias[2][0] = 10;
    net.weights[2][1 * 160 + 1] = 2;
    net.bias[2][100] = -7;

    std::array<std::int8_t, km::kGenreHidden> h1{}, h2{};
    std::array<std::int32_t, km::kGenreOutputs> out{};
    // The caller supplies the buffers for both hidden layers, which lets the test look at the
    // values in between.
    km::runGenreModel(net.layers, input.data(), out.data(), h1.data(), h2.data());
    EXPECT_EQ(h1[0], 100);
    EXPECT_EQ(h1[1], 0);
    EXPECT_EQ(h1[2], 127);
    EXPECT_EQ(h1[3], 1);
    EXPECT_EQ(h1[4], 0);
    EXPECT_EQ(h1[5], 0);
    EXPECT_EQ(h2[0], 50);
    EXPECT_EQ(h2[1], 127);
    EXPECT_EQ(out[0], 10 - 150);
    // 2 * 127 = 254 is beyond 8 bits: outputs are neither scaled nor saturated.
    EXPECT_EQ(out[1], 254);
    EXPECT_EQ(out[100], -7);
    EXPECT_EQ(out[50], 0);
}

TEST(GenreNetwork, EmbeddedInferenceRepeatsAndIgnoresOldWork) {
    const auto& layers = km::genreLayers();
    std::array<std::int8_t, km::kGenreInputs> input{};
    // Spreads the inputs over -127..127: i = 0 gives -127 and i = 4 gives 148 - 127 = 21. The
    // subtraction is unsigned and wraps below zero; the cast brings the negative value back.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::int8_t>((i * 37) % 255 - 127);
    std::array<std::int8_t, km::kGenreHidden> h1{}, h2{};
    std::array<std::int32_t, km::kGenreOutputs> first{}, second{};
    km::runGenreModel(layers, input.data(), first.data(), h1.data(), h2.data());
    // Leftovers in the buffers would change the second result if a run added to them instead of
    // overwriting.
    h1.fill(99);
    h2.fill(-5);
    second.fill(12345);
    km::runGenreModel(layers, input.data(), second.data(), h1.data(), h2.data());
    EXPECT_EQ(first, second);
    for (const std::int8_t v : h1) EXPECT_GE(v, 0);
}

}  // namespace
