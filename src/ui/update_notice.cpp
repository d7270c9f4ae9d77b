// The update notice: announces a newer version, starts the download and install on request, shows
// its progress, and reports how it ended. The update jobs decide everything; the notice reads
// their state and message and calls their commands. The maker's host and product page are build
// settings (decision D26); on Linux a release without an installer for it ends with the way to the
// product page (decision D27).
#include <algorithm>
#include <cstdio>

#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"
#include "update/update_settings.h"

namespace kmui {

namespace {

constexpr float kNoticeWidth = 500.0f;
constexpr float kNoticeHeight = 230.0f;
constexpr int kNoticeDimAlpha = 170;
constexpr float kNoticeTextWidth = 444.0f;
constexpr float kNoticeTextSize = 12.0f;  // nominal: drawn at 13.68
constexpr float kButtonHeight = 34.0f;
// The version the screenshot tour announces when none is known.
constexpr const char* kSampleVersion = "0.6.2";
constexpr const char* kNoNotes = "A new version of KESTO MAR.";

const char* titleOf(int state) {
    switch (state) {
        case km::kUpdateInstallerOpen: return "INSTALLER OPEN";
        case km::kUpdateFailed: return "UPDATE NOT INSTALLED";
        default: return "UPDATE AVAILABLE";
    }
}

}  // namespace

float downloadFraction(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 0.0f;
    return float(std::min(1.0, double(received) / double(total)));
}

void Root::updateNotice(platform::Graphics& g) {
    Kestomar& k = *plugin;
    const int state = k.updates->state();
    const std::string hostName = km::kUpdateHost;
    const float cx = bounds().midX();
    const float cy = bounds().midY();
    const platform::Rect panel(cx - kNoticeWidth / 2.0f, cy - kNoticeHeight / 2.0f, cx + kNoticeWidth / 2.0f,
                               cy + kNoticeHeight / 2.0f);
    const float l = panel.left;
    const float t = panel.top;
    const float r = panel.right;
    const float b = panel.bottom;
    overlayFrame(g, panel, kNoticeDimAlpha, titleOf(state), r - 28.0f);

    const std::string& announced = k.prefs.latestVersion.empty() ? kSampleVersion : k.prefs.latestVersion;
    g.text(platform::Text("km-500", 13.0f, colText, platform::Align::Near),
           "KESTO MAR " + announced + " is out. You have " + km::kRunningVersion + ".",
           platform::Rect(l + 28, t + 66, r - 28, t + 88));

    const float m = b - 58.0f;  // the top of the button row
    const platform::Text smallText("km-400", kNoticeTextSize, colTextDim, platform::Align::Near);
    const auto openProductPage = [this] {
        if (platform::ControlHost* window = host()) window->openUrl(km::kProductPage);
    };
    const auto dismiss = [this] { plugin->DismissUpdate(false); };

    if (state == km::kUpdateChecking || state == km::kUpdateDownloading) {
        g.text(smallText, k.updates->message(), platform::Rect(l + 28, t + 96, r - 28, t + 116));
        g.fillRoundRect(colWell, platform::Rect(l + 28, t + 126, r - 28, t + 134), 4.0f);
        const float f = downloadFraction(k.updates->downloadedBytes(), k.updates->totalBytes());
        if (f > 0.0f)
            g.fillRoundRect(colText, platform::Rect(l + 28, t + 126, l + 28 + f * (r - l - 56), t + 134), 4.0f);
        char percent[16];
        std::snprintf(percent, sizeof percent, "%d%%", int(f * 100.0f));
        g.text(platform::Text("km-500", kNoticeTextSize, colTextSecondary, platform::Align::Far), percent,
               platform::Rect(l + 28, t + 138, r - 28, t + 156));
        button(g, platform::Rect(r - 128, m, r - 28, m + kButtonHeight), "Cancel",
               [this] { plugin->updates->cancelDownload(); }, kNormal, false, true, "");
    } else if (state == km::kUpdateInstallerOpen || state == km::kUpdateFailed) {
        // The message on at most two lines: wrapped once at a blank, the rest cut with "...".
        const std::string& message = k.updates->message();
        const platform::Text style("km-400", kNoticeTextSize, state == km::kUpdateFailed ? colAmber : colTextSecondary,
                                   platform::Align::Near);
        const std::size_t cut = wrapCut(g, style, message, kNoticeTextWidth);
        g.text(style, message.substr(0, cut), platform::Rect(l + 28, t + 96, r - 28, t + 116));
        if (cut < message.size()) {
            const std::string rest = message.substr(cut);
            const std::string shown = fitText(g, "km-400", kNoticeTextSize, rest, kNoticeTextWidth);
            const platform::Rect line(l + 28, t + 116, r - 28, t + 136);
            g.text(style, shown, line);
            wholeTextRegion(line, shown, rest);
        }
        if (state == km::kUpdateFailed)
            button(g, platform::Rect(l + 28, m, l + 230, m + kButtonHeight), "Get it on " + hostName,
                   [openProductPage, dismiss] { openProductPage(), dismiss(); }, kPrimary, false, true, "");
        button(g, platform::Rect(r - 128, m, r - 28, m + kButtonHeight), "Close", dismiss, kNormal, false, true, "");
    } else {
        const std::string notes = k.prefs.latestNotes.empty() ? kNoNotes : k.prefs.latestNotes;
        const std::string shownNotes = fitText(g, "km-400", kNoticeTextSize, notes, kNoticeTextWidth);
        const platform::Rect notesLine(l + 28, t + 92, r - 28, t + 112);
        g.text(smallText, shownNotes, notesLine);
        wholeTextRegion(notesLine, shownNotes, notes);
        // A long host name would carry this line past the panel's edge.
        const std::string source = "Downloaded from " + hostName + " and checked against Orvalis's signature.";
        const platform::Rect sourceLine(l + 28, t + 112, r - 28, t + 132);
        wholeTextRegion(sourceLine, fittedLabel(g, smallText, source, sourceLine), source);
        g.text(smallText, "Your loops and settings stay as they are.", platform::Rect(l + 28, t + 132, r - 28, t + 152));
        button(g, platform::Rect(l + 28, m, l + 170, m + kButtonHeight), "Update now",
               [this] { plugin->StartUpdateDownload(); }, kPrimary, false, true, "");
        button(g, platform::Rect(l + 180, m, l + 256, m + kButtonHeight), "Later", dismiss, kNormal, false, true, "");
        button(g, platform::Rect(l + 266, m, l + 412, m + kButtonHeight), "Skip this version",
               [this] { plugin->DismissUpdate(true); }, kNormal, false, true, "");
        button(g, platform::Rect(l + 420, m, r - 28, m + kButtonHeight), "Page", openProductPage, kNormal, false, true,
               "Open the KESTO MAR page on " + hostName);
    }
    drawTooltip(g);
}

}  // namespace kmui
