/*
 * Fits a three-layer ReLU network in float and turns it into the int8 network that
 * km::runGenreModel executes. Control runs from initialNetwork through train and quantise to
 * score, and the random stream is shared by the first two, so the order of draws is part of the
 * result. quantise measures activation peaks with hiddenPass, moves scale between layers without
 * changing the function, then rounds. The finished QuantisedNetwork owns its arrays, while its
 * layer table only points into them.
 */
#include "genre_trainer/genre_training.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/det_math.h"

namespace kmgenre {

namespace {

constexpr int kIn = km::kGenreInputs;
constexpr int kHid = km::kGenreHidden;
constexpr int kOut = km::kGenreOutputs;

struct Adam {
    std::vector<float> m, v;
    explicit Adam(std::size_t n) : m(n, 0.0f), v(n, 0.0f) {}
    // The bias corrections come from multiplying b1 and b2 together t times, so t must start at 1;
    // zero would divide by zero. On step 1 the corrections cancel the small start of m and v: a =
    // lr * 0.0316 / 0.1, m = 0.1 g and sqrt(v) = 0.0316 |g|, which moves a weight by about lr
    // whatever the size of its gradient.
    void step(std::vector<float>& w, const std::vector<float>& g, double lr, double decay, int t, float scale) {
        const double b1 = 0.9, b2 = 0.999;
        double c1 = 1.0, c2 = 1.0;
        for (int i = 0; i < t; ++i) {
            c1 *= b1;
            c2 *= b2;
        }
        const double a = lr * std::sqrt(1.0 - c2) / (1.0 - c1);
        for (std::size_t i = 0; i < w.size(); ++i) {
            // `g` is a sum over the batch and `scale` makes it a mean. The decay joins the
            // gradient here, so it passes through both moments instead of shrinking the weight
            // directly.
            const double gi = static_cast<double>(g[i]) * scale + decay * w[i];
            m[i] = static_cast<float>(b1 * m[i] + (1.0 - b1) * gi);
            v[i] = static_cast<float>(b2 * v[i] + (1.0 - b2) * gi * gi);
            w[i] = static_cast<float>(w[i] - a * m[i] / (std::sqrt(static_cast<double>(v[i])) + 1e-8));
        }
    }
};

void dense(const std::vector<float>& w, const std::vector<float>& b, const float* in, int cols, int rows, float* out) {
    for (int i = 0; i < rows; ++i) {
        const float* row = w.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(cols);
        float acc = b[static_cast<std::size_t>(i)];
        for (int j = 0; j < cols; ++j) acc += row[j] * in[j];
        out[i] = acc;
    }
}

// The float network reads the same int8 values as the integer one, divided by 127. quantise works
// out biases and multipliers with km::kGenreInputScale, so the two scales have to agree.
void inputOf(const TrainingSample& s, float* x) {
    for (int j = 0; j < kIn; ++j) x[j] = static_cast<float>(s.input[static_cast<std::size_t>(j)]) / 127.0f;
}

// The pass without dropout, used to measure peaks. train has its own copy of these steps because
// it must keep the dropout factors for the way back.
void hiddenPass(const FloatNetwork& net, const float* x, float* h1, float* h2) {
    dense(net.w1, net.b1, x, kIn, kHid, h1);
    for (int i = 0; i < kHid; ++i) h1[i] = std::max(h1[i], 0.0f);
    dense(net.w2, net.b2, h1, kHid, kHid, h2);
    for (int i = 0; i < kHid; ++i) h2[i] = std::max(h2[i], 0.0f);
}

// Multiplier and shift of a positive real factor: factor = multiplier / 2^shift.
void requantiser(double factor, std::int32_t& multiplier, std::uint8_t& shift) {
    int e = 0;
    // frexp gives m in [0.5, 1) with factor = m * 2^e, so the multiplier uses all 31 bits. For
    // 0.75, m is 0.75 and e is 0, giving 1610612736 and shift 31; for 0.01, m is 0.64 and e is -6,
    // giving shift 37.
    const double m = std::frexp(factor, &e);
    long long mm = std::llround(m * 2147483648.0);
    // An m just below 1 can round up to 2^31, which does not fit an int32; half of it with one
    // more in the exponent is the same factor.
    if (mm == 2147483648LL) {
        mm = 1073741824LL;
        ++e;
    }
    int s = 31 - e;
    // Factors below 2^-32 would need a longer shift than 62, so they give up low bits of the
    // multiplier instead.
    while (s > 62) {
        mm >>= 1;
        --s;
    }
    while (s < 1) s = 1;  // never for the factors a trained network gives
    multiplier = static_cast<std::int32_t>(mm);
    shift = static_cast<std::uint8_t>(s);
}

// Leaves room in the int32 accumulator for `cols` products of at most 127 * 127 on top of the
// bias. With 64 columns that reserve is 1032256. The bound holds only while weights and inputs
// stay within -127..127.
std::int32_t biasOf(double value, int cols) {
    const double limit = 2147483647.0 - static_cast<double>(cols) * 127.0 * 127.0 - 1.0;
    return static_cast<std::int32_t>(std::llround(std::clamp(value, -limit, limit)));
}

// Clamps to -127 rather than -128, which keeps the range symmetric and within the product bound
// biasOf counts on.
std::int8_t weightOf(double value) { return static_cast<std::int8_t>(std::clamp<long long>(std::llround(value), -127, 127)); }

}  // namespace

FloatNetwork initialNetwork(km::Rng& rng) {
    FloatNetwork net;
    auto fill = [&](std::vector<float>& w, std::size_t n, int fanIn) {
        // A uniform draw in -limit..limit has variance limit² / 3 = 2 / fanIn, which keeps the
        // signal's size steady through ReLU layers. A fan-in of 24 gives a limit of 0.5.
        const double limit = std::sqrt(6.0 / fanIn);
        w.resize(n);
        for (float& x : w) x = static_cast<float>((rng.uniform() * 2.0 - 1.0) * limit);
    };
    // The three fills draw from one stream, so swapping them or changing a size gives different
    // starting weights for the same seed.
    fill(net.w1, static_cast<std::size_t>(kHid) * kIn, kIn);
    fill(net.w2, static_cast<std::size_t>(kHid) * kHid, kHid);
    fill(net.w3, static_cast<std::size_t>(kOut) * kHid, kHid);
    // Smaller output weights keep the first logits close together, so training starts from a
    // nearly even softmax.
    for (float& x : net.w3) x *= 0.5f;
    net.b1.assign(kHid, 0.0f);
    net.b2.assign(kHid, 0.0f);
    net.b3.assign(kOut, 0.0f);
    return net;
}

// Shuffles `samples` in place and leaves them shuffled, which a caller that later takes a prefix
// can rely on. settings.batch must be at least 1, or the batch loop would not advance.
void train(FloatNetwork& net, std::vector<TrainingSample>& samples, const TrainingSettings& settings, km::Rng& rng,
           void (*progress)(int epoch, double loss)) {
    Adam aw1(net.w1.size()), ab1(net.b1.size()), aw2(net.w2.size()), ab2(net.b2.size()), aw3(net.w3.size()),
        ab3(net.b3.size());
    std::vector<float> gw1(net.w1.size()), gb1(net.b1.size()), gw2(net.w2.size()), gb2(net.b2.size()),
        gw3(net.w3.size()), gb3(net.b3.size());
    std::array<float, kIn> x{};
    std::array<float, kHid> h1{}, h2{}, d1{}, d2{};
    std::array<float, kHid> keep1{}, keep2{};
    std::array<float, kOut> logits{}, delta{};
    int t = 0;
    // Kept units are scaled up during training, by 1.11 at a dropout of 0.1, so hiddenPass and the
    // integer network need no correction. Dropout must stay below 1.
    const float keepScale = static_cast<float>(1.0 / (1.0 - settings.dropout));
    // The smoothing share is spread over all outputs, the true label included, so the targets
    // still sum to 1. With 0.05 and 50 outputs, each gets 0.001 and the true one 0.951.
    const double smooth = settings.labelSmoothing / kOut;
    for (int epoch = 1; epoch <= settings.epochs; ++epoch) {
        // Fisher-Yates with the training stream.
        for (std::size_t i = samples.size(); i > 1; --i) {
            const std::size_t j = static_cast<std::size_t>(rng.next() % i);
            std::swap(samples[i - 1], samples[j]);
        }
        // The last third runs at a fifth of the rate. The limit is integer division: with 40
        // epochs it is 26, so epochs 27 to 40 use 0.0004 instead of 0.002.
        const double lr = settings.learningRate * (epoch > settings.epochs * 2 / 3 ? 0.2 : 1.0);
        double lossSum = 0.0;
        for (std::size_t start = 0; start < samples.size(); start += static_cast<std::size_t>(settings.batch)) {
            const std::size_t end = std::min(samples.size(), start + static_cast<std::size_t>(settings.batch));
            for (auto* g : {&gw1, &gb1, &gw2, &gb2, &gw3, &gb3}) std::fill(g->begin(), g->end(), 0.0f);
            for (std::size_t n = start; n < end; ++n) {
                const TrainingSample& s = samples[n];
                inputOf(s, x.data());
                dense(net.w1, net.b1, x.data(), kIn, kHid, h1.data());
                for (int i = 0; i < kHid; ++i) {
                    // A number is drawn for each unit, even one ReLU will zero, so the stream
                    // advances by the same amount for each sample whatever the weights are.
                    keep1[i] = rng.uniform() < settings.dropout ? 0.0f : keepScale;
                    h1[i] = h1[i] > 0.0f ? h1[i] * keep1[i] : 0.0f;
                }
                dense(net.w2, net.b2, h1.data(), kHid, kHid, h2.data());
                for (int i = 0; i < kHid; ++i) {
                    keep2[i] = rng.uniform() < settings.dropout ? 0.0f : keepScale;
                    h2[i] = h2[i] > 0.0f ? h2[i] * keep2[i] : 0.0f;
                }
                dense(net.w3, net.b3, h2.data(), kHid, kOut, logits.data());
                float mx = logits[0];
                for (float v : logits) mx = std::max(mx, v);
                double sum = 0.0;
                for (int k = 0; k < kOut; ++k) {
                    // Subtracting the largest logit keeps exponents at or below 0: nothing
                    // overflows and the sum is at least 1. `delta` holds these raw exponentials
                    // first and the gradient p - target afterwards.
                    delta[k] = static_cast<float>(km::detExp(static_cast<double>(logits[k] - mx)));
                    sum += delta[k];
                }
                for (int k = 0; k < kOut; ++k) {
                    const double p = delta[k] / sum;
                    const double target = smooth + (k == s.label ? 1.0 - settings.labelSmoothing : 0.0);
                    // The reported loss is the plain cross entropy of the true label, measured
                    // with dropout on and without the smoothed part the gradient follows. The
                    // floor caps one sample at about 27.6.
                    if (k == s.label) lossSum -= km::detLog(std::max(p, 1e-12));
                    delta[k] = static_cast<float>(p - target);
                }
                // Back through the output layer.
                std::fill(d2.begin(), d2.end(), 0.0f);
                for (int k = 0; k < kOut; ++k) {
                    const float dk = delta[k];
                    float* g = gw3.data() + static_cast<std::size_t>(k) * kHid;
                    const float* w = net.w3.data() + static_cast<std::size_t>(k) * kHid;
                    for (int i = 0; i < kHid; ++i) {
                        g[i] += dk * h2[i];
                        // The error goes back through the weights the forward pass used, because
                        // the optimisers step only after the whole batch.
                        d2[i] += dk * w[i];
                    }
                    gb3[k] += dk;
                }
                // h2 is zero both for units ReLU cut and for dropped ones, so this one test stops
                // the gradient for both; the others repeat their keep factor.
                for (int i = 0; i < kHid; ++i) d2[i] = h2[i] > 0.0f ? d2[i] * keep2[i] : 0.0f;
                std::fill(d1.begin(), d1.end(), 0.0f);
                for (int k = 0; k < kHid; ++k) {
                    const float dk = d2[k];
                    if (dk == 0.0f) continue;
                    float* g = gw2.data() + static_cast<std::size_t>(k) * kHid;
                    const float* w = net.w2.data() + static_cast<std::size_t>(k) * kHid;
                    for (int i = 0; i < kHid; ++i) {
                        g[i] += dk * h1[i];
                        d1[i] += dk * w[i];
                    }
                    gb2[k] += dk;
                }
                for (int i = 0; i < kHid; ++i) d1[i] = h1[i] > 0.0f ? d1[i] * keep1[i] : 0.0f;
                for (int k = 0; k < kHid; ++k) {
                    const float dk = d1[k];
                    if (dk == 0.0f) continue;
                    float* g = gw1.data() + static_cast<std::size_t>(k) * kIn;
                    for (int i = 0; i < kIn; ++i) g[i] += dk * x[i];
                    gb1[k] += dk;
                }
            }
            // One step count serves all six optimisers and runs on across epochs, raised before
            // use so that the first step sees 1.
            ++t;
            // The last batch may be short: 130 samples in batches of 64 end with one of 2, which
            // is averaged over 2.
            const float scale = 1.0f / static_cast<float>(end - start);
            aw1.step(net.w1, gw1, lr, settings.weightDecay, t, scale);
            // Biases get no weight decay.
            ab1.step(net.b1, gb1, lr, 0.0, t, scale);
            aw2.step(net.w2, gw2, lr, settings.weightDecay, t, scale);
            ab2.step(net.b2, gb2, lr, 0.0, t, scale);
            aw3.step(net.w3, gw3, lr, settings.weightDecay, t, scale);
            ab3.step(net.b3, gb3, lr, 0.0, t, scale);
        }
        if (progress != nullptr) progress(epoch, lossSum / static_cast<double>(samples.size()));
    }
}

// Must run again after an array is resized or the object is copied, since a copy's table would
// still point into the source's vectors. A move is fine, because vectors hand over their buffers.
void QuantisedNetwork::point() {
    static constexpr std::array<int, km::kGenreLayerCount> kRows{kHid, kHid, kOut};
    static constexpr std::array<int, km::kGenreLayerCount> kCols{kIn, kHid, kHid};
    for (int l = 0; l < km::kGenreLayerCount; ++l) {
        km::GenreLayer& layer = layers[static_cast<std::size_t>(l)];
        layer.rows = kRows[static_cast<std::size_t>(l)];
        layer.cols = kCols[static_cast<std::size_t>(l)];
        layer.weights = weights[static_cast<std::size_t>(l)].data();
        layer.bias = bias[static_cast<std::size_t>(l)].data();
        // The last layer's accumulators are the logits themselves, so it has no step down to int8.
        const bool requantised = l + 1 < km::kGenreLayerCount;
        layer.multiplier = requantised ? multiplier[static_cast<std::size_t>(l)].data() : nullptr;
        layer.shift = requantised ? shift[static_cast<std::size_t>(l)].data() : nullptr;
    }
}

// Reads through `layers`, so point() has to come first.
std::string QuantisedNetwork::bytes() const {
    std::string out;
    for (const km::GenreLayer& layer : layers) km::appendGenreLayerBytes(out, layer);
    return out;
}

// Takes the network by value because the rebalancing rewrites its weights; the caller's copy is
// untouched.
QuantisedNetwork quantise(FloatNetwork net, const std::vector<TrainingSample>& calibration) {
    std::array<float, kIn> x{};
    std::array<float, kHid> h1{}, h2{};
    // Each first hidden unit scaled to reach 1 at most (the unit's work moves to the next layer).
    std::vector<float> max1(kHid, 0.0f), max2(kHid, 0.0f);
    for (const TrainingSample& s : calibration) {
        inputOf(s, x.data());
        hiddenPass(net, x.data(), h1.data(), h2.data());
        for (int i = 0; i < kHid; ++i) max1[static_cast<std::size_t>(i)] = std::max(max1[static_cast<std::size_t>(i)], h1[i]);
    }
    for (int i = 0; i < kHid; ++i) {
        const float m = max1[static_cast<std::size_t>(i)];
        // A unit that never fired on the calibration inputs has no peak to divide by and stays as
        // it is.
        if (m <= 0.0f) continue;
        for (int j = 0; j < kIn; ++j) net.w1[static_cast<std::size_t>(i * kIn + j)] /= m;
        net.b1[static_cast<std::size_t>(i)] /= m;
        // ReLU(x / m) = ReLU(x) / m for positive m, so multiplying the unit's column in the next
        // layer restores the result. A unit peaking at 4 now peaks at 1 and its outgoing weights
        // grow fourfold.
        for (int k = 0; k < kHid; ++k) net.w2[static_cast<std::size_t>(k * kHid + i)] *= m;
    }
    for (const TrainingSample& s : calibration) {
        inputOf(s, x.data());
        hiddenPass(net, x.data(), h1.data(), h2.data());
        for (int i = 0; i < kHid; ++i) max2[static_cast<std::size_t>(i)] = std::max(max2[static_cast<std::size_t>(i)], h2[i]);
    }
    // Each second hidden unit balanced against its output weights: both reach sqrt(product).
    double largest = 0.0;
    for (int i = 0; i < kHid; ++i) {
        double w3max = 0.0;
        for (int k = 0; k < kOut; ++k) w3max = std::max(w3max, std::fabs(static_cast<double>(net.w3[static_cast<std::size_t>(k * kHid + i)])));
        const double m = max2[static_cast<std::size_t>(i)];
        if (m <= 0.0 || w3max <= 0.0) continue;
        // With a peak of 8 and a largest output weight of 0.5, g is 2 and alpha 0.25: the peak
        // falls to 2 and the weight rises to 2, with the product unchanged.
        const double g = std::sqrt(m * w3max);
        const auto alpha = static_cast<float>(g / m);
        for (int j = 0; j < kHid; ++j) net.w2[static_cast<std::size_t>(i * kHid + j)] *= alpha;
        net.b2[static_cast<std::size_t>(i)] *= alpha;
        for (int k = 0; k < kOut; ++k) net.w3[static_cast<std::size_t>(k * kHid + i)] /= alpha;
        largest = std::max(largest, g);
    }
    const double inScale = static_cast<double>(km::kGenreInputScale);
    const double outScale = static_cast<double>(km::kGenreOutputScale);
    const double h1Scale = 1.0 / 127.0;
    const double even = std::sqrt(outScale);  // hidden and output weight scales when they must share
    // The two scales must multiply to outScale, as the logits are not rescaled. If outScale were
    // 0.0004, `even` would be 0.02; a `largest` of 1.27 then gives h2Scale 0.01 and w3Scale 0.04,
    // and everything fits. Once `largest` passes 127 * even, both scales stay at `even` and
    // weightOf clips the larger output weights.
    const double h2Scale = std::min(largest / 127.0, even);
    const double w3Scale = outScale / h2Scale;

    QuantisedNetwork q;
    auto layerOf = [&](int l, const std::vector<float>& w, const std::vector<float>& b, int rows, int cols,
                       double inputScale, double outputScale) {
        auto& qw = q.weights[static_cast<std::size_t>(l)];
        auto& qb = q.bias[static_cast<std::size_t>(l)];
        qw.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        qb.resize(static_cast<std::size_t>(rows));
        q.multiplier[static_cast<std::size_t>(l)].resize(static_cast<std::size_t>(rows));
        q.shift[static_cast<std::size_t>(l)].resize(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            double rowMax = 0.0;
            for (int j = 0; j < cols; ++j) rowMax = std::max(rowMax, std::fabs(static_cast<double>(w[static_cast<std::size_t>(i * cols + j)])));
            // Each row has its own scale, so a row of small weights still uses the full int8
            // range. A row maximum of 0.254 gives 0.002, and a weight of 0.1 becomes 50. The
            // fallback only avoids dividing by zero in an all-zero row.
            const double ws = rowMax > 0.0 ? rowMax / 127.0 : 1e-6;
            for (int j = 0; j < cols; ++j)
                qw[static_cast<std::size_t>(i * cols + j)] = weightOf(w[static_cast<std::size_t>(i * cols + j)] / ws);
            // One accumulator unit is worth input scale times weight scale. The bias has to be in
            // that unit, and dividing by outputScale gives the factor to the next layer's int8
            // unit.
            const double accScale = inputScale * ws;
            qb[static_cast<std::size_t>(i)] = biasOf(b[static_cast<std::size_t>(i)] / accScale, cols);
            requantiser(accScale / outputScale, q.multiplier[static_cast<std::size_t>(l)][static_cast<std::size_t>(i)],
                        q.shift[static_cast<std::size_t>(l)][static_cast<std::size_t>(i)]);
        }
    };
    layerOf(0, net.w1, net.b1, kHid, kIn, inScale, h1Scale);
    layerOf(1, net.w2, net.b2, kHid, kHid, h1Scale, h2Scale);
    q.weights[2].resize(static_cast<std::size_t>(kOut) * kHid);
    q.bias[2].resize(kOut);
    // Output rows share one scale, unlike the hidden ones, because their logits are compared with
    // each other directly.
    for (std::size_t i = 0; i < q.weights[2].size(); ++i) q.weights[2][i] = weightOf(net.w3[i] / w3Scale);
    for (int k = 0; k < kOut; ++k) q.bias[2][static_cast<std::size_t>(k)] = biasOf(net.b3[static_cast<std::size_t>(k)] / outScale, kHid);
    q.point();
    return q;
}

// A sample whose label is not usable still counts, and can score only on its family.
Accuracy score(const std::array<km::GenreLayer, km::kGenreLayerCount>& layers,
               const std::vector<TrainingSample>& samples, const std::array<bool, km::kGenreOutputs>& usable) {
    Accuracy a;
    std::array<std::int8_t, kHid> h1{}, h2{};
    std::array<std::int32_t, kOut> logits{};
    for (const TrainingSample& s : samples) {
        km::runGenreModel(layers, s.input.data(), logits.data(), h1.data(), h2.data());
        int best = -1;
        std::int32_t mx = 0;
        for (int k = 0; k < kOut; ++k) {
            if (!usable[static_cast<std::size_t>(k)]) continue;
            // A strict comparison leaves ties with the lower output index.
            if (best < 0 || logits[static_cast<std::size_t>(k)] > logits[static_cast<std::size_t>(best)]) best = k;
            if (best == k) mx = logits[static_cast<std::size_t>(k)];
        }
        if (best < 0) continue;
        std::map<std::string, double> totals;
        for (int k = 0; k < kOut; ++k) {
            if (!usable[static_cast<std::size_t>(k)]) continue;
            const double z = static_cast<double>(logits[static_cast<std::size_t>(k)] - mx) * static_cast<double>(km::kGenreOutputScale);
            // A family gathers all its usable genres, so it can win without holding the best
            // genre: two genres at 0.6 beat a single one at 1.0.
            totals[km::genreLabels[static_cast<std::size_t>(k)].family] += km::detExp(z / static_cast<double>(km::kGenreFamilyTemperature));
        }
        std::string family;
        double top = -1.0;
        for (const auto& [name, total] : totals) {
            // The map runs in name order, so equal totals go to the first name.
            if (total > top) {
                top = total;
                family = name;
            }
        }
        ++a.count;
        if (best == s.label) ++a.genreTop1;
        if (family == km::genreLabels[static_cast<std::size_t>(s.label)].family) ++a.familyTop1;
    }
    return a;
}

}  // namespace kmgenre
