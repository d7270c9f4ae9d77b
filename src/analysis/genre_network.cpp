/*
 * Decodes the compiled-in weight bytes into three layer tables, checks them once and runs integer
 * inference over them. The layer records point into arrays that live as long as the process. The
 * check writes the decoded layers back to bytes in the same order and hashes those, so the digest
 * covers the values that inference really uses. Inference itself checks nothing: a caller has to
 * see ok in genreModel() first, because the sums and shifts rely on the ranges tested there.
 */
#include "analysis/genre_network.h"

#include <cstring>
#include <vector>

#include "model/sha.h"

namespace km {

namespace embedded {
extern "C++" const unsigned char genreWeights[];
extern "C++" const std::size_t genreWeightsSize;
extern "C++" const unsigned char genreWeightsDigest[];
extern "C++" const std::size_t genreWeightsDigestSize;
}  // namespace embedded

// A row's position is the number of the network output it names, so sorting or inserting rows
// would attach scores to the wrong genres. A family is not one run of positions: House fills 0 to
// 13 and returns at 97 to 100, so grouping has to compare the family text.
const std::array<GenreLabel, kGenreOutputs> genreLabels = {{
    {"classic_house", "House"}, {"deep_house", "House"}, {"slap_house", "House"}, {"afro_house", "House"},
    {"tech_house", "House"}, {"tropical_house", "House"}, {"g_house_slow_car", "House"},
    {"garage_house_4x4_ukg", "House"}, {"electro_house", "House"}, {"progressive_house", "House"},
    {"bass_house", "House"}, {"house_lofi", "House"}, {"house_speed_garage", "House"}, {"house_bigroom", "House"},
    {"techno", "Techno"}, {"techno_hard", "Techno"}, {"techno_minimal", "Techno"}, {"techno_melodic", "Techno"},
    {"techno_dub", "Techno"}, {"techno_acid", "Techno"}, {"techno_industrial", "Techno"}, {"hypertechno", "Techno"},
    {"future_rave", "Techno"},
    {"trance", "Trance"}, {"psytrance", "Trance"}, {"modern_trance", "Trance"}, {"trance_2000s", "Trance"},
    {"hard_trance", "Trance"},
    {"hardstyle", "Hard Dance"}, {"hardcore", "Hard Dance"},
    {"dnb", "Breaks & Bass"}, {"breakbeat", "Breaks & Bass"}, {"ukg_2step", "Breaks & Bass"},
    {"dubstep", "Breaks & Bass"}, {"electro", "Breaks & Bass"}, {"jersey_club", "Breaks & Bass"},
    {"footwork", "Breaks & Bass"}, {"jungle", "Breaks & Bass"}, {"dnb_liquid", "Breaks & Bass"},
    {"halftime", "Breaks & Bass"}, {"grime", "Breaks & Bass"},
    {"hiphop_boombap", "Hip-hop & Trap"}, {"hiphop_lofi", "Hip-hop & Trap"}, {"trap", "Hip-hop & Trap"},
    {"drill", "Hip-hop & Trap"}, {"hiphop_gfunk", "Hip-hop & Trap"}, {"phonk", "Hip-hop & Trap"},
    {"rnb", "Hip-hop & Trap"}, {"newjack", "Hip-hop & Trap"},
    {"reggaeton", "Latin & Caribbean"}, {"dancehall", "Latin & Caribbean"}, {"baile_funk", "Latin & Caribbean"},
    {"bossa", "Latin & Caribbean"}, {"cumbia", "Latin & Caribbean"}, {"salsa", "Latin & Caribbean"},
    {"samba", "Latin & Caribbean"}, {"merengue", "Latin & Caribbean"}, {"bachata", "Latin & Caribbean"},
    {"moombahton", "Latin & Caribbean"}, {"dembow", "Latin & Caribbean"}, {"guaracha", "Latin & Caribbean"},
    {"soca", "Latin & Caribbean"}, {"reggae_onedrop", "Latin & Caribbean"}, {"ska", "Latin & Caribbean"},
    {"afrobeats", "Africa"}, {"amapiano", "Africa"}, {"afro_6_8", "Africa"}, {"gqom", "Africa"},
    {"kuduro", "Africa"}, {"highlife", "Africa"},
    {"arabic_maqsum", "Arabic & Turkish"}, {"arabic_baladi", "Arabic & Turkish"}, {"arabic_saidi", "Arabic & Turkish"},
    {"arabic_malfuf", "Arabic & Turkish"}, {"turkish_9_8", "Arabic & Turkish"}, {"arabic_wahda", "Arabic & Turkish"},
    {"arabic_ayoub", "Arabic & Turkish"}, {"arabic_khaleeji", "Arabic & Turkish"}, {"arabic_dabke", "Arabic & Turkish"},
    {"arabic_chiftetelli", "Arabic & Turkish"}, {"arabic_samai", "Arabic & Turkish"},
    {"bhangra", "South Asia"},
    {"disco", "Disco & Funk"}, {"funk", "Disco & Funk"}, {"italo", "Disco & Funk"}, {"boogie", "Disco & Funk"},
    {"pop_dance", "Pop & Rock"}, {"rock", "Pop & Rock"}, {"synthwave", "Pop & Rock"}, {"poppunk", "Pop & Rock"},
    {"shuffle_rock", "Pop & Rock"}, {"ballad", "Pop & Rock"},
    {"triphop", "Downtempo & Jazz"}, {"chillout", "Downtempo & Jazz"}, {"jazz_swing", "Downtempo & Jazz"},
    {"jazz_waltz", "Downtempo & Jazz"}, {"neosoul", "Downtempo & Jazz"},
    {"melodic_house", "House"}, {"organic_house", "House"}, {"deep_tech", "House"}, {"future_house", "House"},
}};

namespace {

// Reads a little-endian value whatever the host's byte order or the pointer's alignment. Widening
// to unsigned comes before the shifts because a top byte of 128 or more, shifted by 24, does not
// fit a signed int. The bytes 2C 01 00 00 give 300.
std::int32_t readInt32(const unsigned char* p) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

// The inverse of readInt32, low byte first: 300 becomes 2C 01 00 00. If only one of the two
// changes, the recomputed digest stops matching.
void appendInt32(std::string& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFFu));
}

// The decoded arrays of the compiled-in weights. A file shorter than the fixed layout leaves the
// missing values zero; the digest check then refuses it.
struct DecodedNetwork {
    std::array<std::vector<std::int8_t>, kGenreLayerCount> weights;
    std::array<std::vector<std::int32_t>, kGenreLayerCount> bias;
    std::array<std::vector<std::int32_t>, kGenreLayerCount> multiplier;
    std::array<std::vector<std::uint8_t>, kGenreLayerCount> shift;
    // Raw pointers into the vectors above. A copy of this struct would still point at the
    // original's storage, so genreLayers() keeps one static object and hands out references.
    std::array<GenreLayer, kGenreLayerCount> layers;

    DecodedNetwork() {
        static constexpr std::array<int, kGenreLayerCount> kRows{kGenreHidden, kGenreHidden, kGenreOutputs};
        static constexpr std::array<int, kGenreLayerCount> kCols{kGenreInputs, kGenreHidden, kGenreHidden};
        const unsigned char* data = embedded::genreWeights;
        const std::size_t size = embedded::genreWeightsSize;
        std::size_t at = 0;
        auto byteAt = [&](std::size_t i) -> unsigned char { return i < size ? data[i] : 0; };
        // An integer cut off by the end of the data reads as 0 as a whole, not as a mix of present
        // and missing bytes.
        auto int32At = [&](std::size_t i) -> std::int32_t {
            if (i + 4 > size) return 0;
            return readInt32(data + i);
        };
        // The cursor runs through the layers back to back: weights, bias, then multipliers and
        // shifts for the two hidden layers. The first layer takes 32800 + 640 + 640 + 160 = 34240
        // bytes, so the second starts at offset 34240; the three together take 77844.
        for (int l = 0; l < kGenreLayerCount; ++l) {
            const auto rows = static_cast<std::size_t>(kRows[l]);
            const auto cols = static_cast<std::size_t>(kCols[l]);
            const bool requantised = l + 1 < kGenreLayerCount;
            weights[l].resize(rows * cols);
            for (std::size_t i = 0; i < rows * cols; ++i) weights[l][i] = static_cast<std::int8_t>(byteAt(at++));
            bias[l].resize(rows);
            for (std::size_t i = 0; i < rows; ++i, at += 4) bias[l][i] = int32At(at);
            if (requantised) {
                multiplier[l].resize(rows);
                for (std::size_t i = 0; i < rows; ++i, at += 4) multiplier[l][i] = int32At(at);
                shift[l].resize(rows);
                for (std::size_t i = 0; i < rows; ++i) shift[l][i] = byteAt(at++);
            }
            GenreLayer& layer = layers[l];
            layer.rows = kRows[l];
            layer.cols = kCols[l];
            layer.weights = weights[l].data();
            layer.bias = bias[l].data();
            layer.multiplier = requantised ? multiplier[l].data() : nullptr;
            layer.shift = requantised ? shift[l].data() : nullptr;
        }
    }
};

bool layerInRange(const GenreLayer& layer) {
    if (layer.rows <= 0) return true;
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    for (std::int32_t i = 0; i < layer.rows; ++i) {
        const std::int64_t bias = layer.bias[i];
        const std::int64_t magnitude = bias < 0 ? -bias : bias;
        // The bound on a row's sum is its bias plus 127 x 127 per column. With 205 columns the
        // products take 3306445, which leaves the bias a magnitude below 2144177203.
        if (magnitude + std::int64_t{layer.cols} * 127 * 127 >= kLimit) return false;
        if (layer.multiplier != nullptr) {
            // A shift of 0 would make requantisedLayer shift its rounding term by -1. At 62, a
            // product below 2^62 plus a rounding term of 2^61 still fits 64 bits. A negative
            // multiplier could give a negative result, which the clamp there does not catch, as it
            // limits only the top.
            if (layer.shift[i] < 1 || layer.shift[i] > 62 || layer.multiplier[i] < 0) return false;
        }
    }
    return true;
}

// Each output is the row's sum times multiplier / 2^shift, rounded to nearest and held in 0 to
// 127. A sum of 1000 with multiplier 3 and shift 5 gives (3000 + 16) >> 5 = 94, for an exact
// 93.75. The buffers must not overlap, since each row reads the whole input again.
void requantisedLayer(const GenreLayer& layer, const std::int8_t* in, std::int8_t* out) {
    for (std::int32_t i = 0; i < layer.rows; ++i) {
        const std::int8_t* row = layer.weights + static_cast<std::ptrdiff_t>(i) * layer.cols;
        std::int32_t acc = layer.bias[i];
        for (std::int32_t j = 0; j < layer.cols; ++j) acc += std::int32_t{in[j]} * std::int32_t{row[j]};
        // This is the ReLU activation; it also means that the rounding below sees only positive
        // sums.
        if (acc <= 0) {
            out[i] = 0;
            continue;
        }
        const int shift = layer.shift[i];
        const std::int64_t v = (std::int64_t{acc} * layer.multiplier[i] + (std::int64_t{1} << (shift - 1))) >> shift;
        out[i] = static_cast<std::int8_t>(v < 127 ? v : 127);
    }
}

}  // namespace

const std::array<GenreLayer, kGenreLayerCount>& genreLayers() {
    static const DecodedNetwork network;
    return network.layers;
}

const std::string& genreWeightsSha256() {
    static const std::string digest = [] {
        // The length is passed because the embedded text need not end in a zero byte. Trailing
        // line ends and spaces are cut next, since checkGenreModel compares exactly and a single
        // newline would refuse matching weights.
        std::string text(reinterpret_cast<const char*>(embedded::genreWeightsDigest), embedded::genreWeightsDigestSize);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        return text;
    }();
    return digest;
}

// The field order must stay the one DecodedNetwork reads. The early return keeps a negative count
// from becoming a huge length in the casts to size_t; such a layer adds nothing to the hash.
void appendGenreLayerBytes(std::string& out, const GenreLayer& layer) {
    if (layer.rows <= 0 || layer.cols < 0) return;
    const auto rows = static_cast<std::size_t>(layer.rows);
    out.append(reinterpret_cast<const char*>(layer.weights), rows * static_cast<std::size_t>(layer.cols));
    for (std::size_t i = 0; i < rows; ++i) appendInt32(out, layer.bias[i]);
    if (layer.multiplier != nullptr) {
        for (std::size_t i = 0; i < rows; ++i) appendInt32(out, layer.multiplier[i]);
        out.append(reinterpret_cast<const char*>(layer.shift), rows);
    }
}

// Hashing goes on after a range failure, so sha256 is filled in for a refused model too. A shape
// error replaces a range error, and a digest mismatch is reported only when neither occurred.
void checkGenreModel(GenreModel& model, const GenreLayer* layers, std::size_t layerCount, const std::string& expected) {
    model.ok = false;
    model.sha256.clear();
    model.error.clear();
    Sha256 sha;
    sha256Init(sha);
    std::string bytes;
    for (std::size_t l = 0; l < layerCount; ++l) {
        bytes.clear();
        appendGenreLayerBytes(bytes, layers[l]);
        sha256Update(sha, bytes.data(), bytes.size());
        if (!layerInRange(layers[l])) model.error = "a layer fails the range check";
    }
    // The count is tested first, so the short circuit keeps a shorter table from being read past
    // its end.
    const bool shapes = layerCount == kGenreLayerCount && layers[0].cols == kGenreInputs &&
                        layers[0].rows == kGenreHidden && layers[1].cols == kGenreHidden &&
                        layers[1].rows == kGenreHidden && layers[2].cols == kGenreHidden &&
                        layers[2].rows == kGenreOutputs && layers[0].multiplier != nullptr &&
                        layers[1].multiplier != nullptr && layers[2].multiplier == nullptr &&
                        layers[0].shift != nullptr && layers[1].shift != nullptr;
    if (!shapes) model.error = "unexpected layer shapes";
    std::uint8_t digest[32];
    sha256Final(sha, digest);
    model.sha256 = toHex(digest, sizeof digest);
    if (model.error.empty() && model.sha256 != expected) model.error = "weights do not match their sha256";
    model.ok = model.error.empty();
}

const GenreModel& genreModel() {
    static const GenreModel model = [] {
        GenreModel checked;
        const auto& layers = genreLayers();
        checkGenreModel(checked, layers.data(), layers.size(), genreWeightsSha256());
        return checked;
    }();
    return model;
}

// The two hidden buffers must be distinct and hold 160 values each, and the output needs room for
// 101; none of these sizes is checked.
void runGenreModel(const std::array<GenreLayer, kGenreLayerCount>& layers, const std::int8_t* input,
                   std::int32_t* output, std::int8_t* hidden1, std::int8_t* hidden2) {
    requantisedLayer(layers[0], input, hidden1);
    requantisedLayer(layers[1], hidden1, hidden2);
    // The output layer keeps its full signed sums, without activation or clamp, so negative scores
    // stay distinguishable from each other.
    const GenreLayer& last = layers[2];
    for (std::int32_t i = 0; i < last.rows; ++i) {
        const std::int8_t* row = last.weights + static_cast<std::ptrdiff_t>(i) * last.cols;
        std::int32_t acc = last.bias[i];
        for (std::int32_t j = 0; j < last.cols; ++j) acc += std::int32_t{hidden2[j]} * std::int32_t{row[j]};
        output[i] = acc;
    }
}

}  // namespace km
