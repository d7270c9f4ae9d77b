#include "loop_print/loop_text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace km::looptext {

namespace {

constexpr int kGhostBelow = 50;
constexpr int kAccentFrom = 100;
constexpr std::size_t kIdColumn = 12;

std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Of several hits on one step the grid shows the strongest mark.
int markRank(char mark) {
    static const std::string kOrder = ".oxXR";
    return static_cast<int>(kOrder.find(mark));
}

std::string fixed(double value, int decimals) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace

char hitMark(const Note& hit) {
    if (hit.ratchet > 1) return 'R';
    if (hit.vel < kGhostBelow) return 'o';
    if (hit.vel >= kAccentFrom) return 'X';
    return 'x';
}

std::string stepGrid(const Loop& loop, const std::vector<Note>& hits) {
    const int perBar = std::max(loop.steps_per_bar, 1);
    const int perBeat = std::max(loop.beat_steps, 1);
    const int length = std::max(loop.bars, 1) * perBar;
    std::vector<char> cells(static_cast<std::size_t>(length), '.');
    for (const Note& hit : hits) {
        if (hit.step < 0 || hit.step >= length) continue;
        char& cell = cells[static_cast<std::size_t>(hit.step)];
        if (markRank(hitMark(hit)) > markRank(cell)) cell = hitMark(hit);
    }
    std::string grid = "|";
    for (int step = 0; step < length; ++step) {
        if (step > 0 && step % perBar == 0) {
            grid += '|';
        } else if (step % perBar != 0 && (step % perBar) % perBeat == 0) {
            grid += ':';
        }
        grid += cells[static_cast<std::size_t>(step)];
    }
    return grid + "|";
}

std::string describeLoop(const Loop& loop) {
    std::ostringstream text;
    text << loop.genre << "  seed " << loop.seed << "  " << fixed(loop.bpm, 1) << " BPM" << (loop.bpm_auto ? " (auto)" : "")
         << "  swing " << fixed(loop.swing_ratio, 3) << "  " << loop.bars << " bars of " << loop.steps_per_bar
         << " steps, beat " << loop.beat_steps << "  rules " << loop.rules_version << "  backbeat "
         << loop.backbeat_mode << "  fill " << loop.fill << "\n";
    for (const Track& part : loop.tracks) {
        text << padded(part.id, kIdColumn) << roleId(part.role) << "  " << part.group << "  " << part.sample << "  level "
             << fixed(part.gain_pct, 1) << "  pan " << fixed(part.pan, 2);
        if (!part.layer.empty()) text << "  layer " << part.layer << " " << fixed(part.layer_gain, 1);
        if (part.phrase >= 0) text << "  phrase " << part.phrase;
        text << "  rhythm " << (part.rhythm.empty() ? "-" : part.rhythm) << "\n";
        text << padded("", kIdColumn) << stepGrid(loop, part.notes) << "\n";
        if (part.has_b) text << padded("  bars 3-4", kIdColumn) << stepGrid(loop, part.notes_b) << "\n";
    }
    for (const std::string& warning : loop.warnings) text << "warning: " << warning << "\n";
    return text.str();
}

}  // namespace km::looptext
