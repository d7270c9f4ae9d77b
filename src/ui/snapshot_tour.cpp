// The screenshot tour of the standalone program: with "KM_SNAP_DIR" naming a folder it walks the
// editor through sixteen states, asks the frame for one picture of each, and appends a status
// line to "log.txt" there every two seconds, so a script outside can see how far start-up got.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "model/role.h"
#include "platform/gfx/png_file.h"
#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr double kLogEverySeconds = 2.0;
constexpr double kStartDelaySeconds = 2.0;
constexpr double kStepSeconds = 1.5;
constexpr int kLastStep = 15;

constexpr const char* kSnapshotNames[kLastStep + 1] = {
    "01-main",          "02-sound-tab",      "03-sound-map",       "04-song",
    "05-mixer",         "06-libraries",      "07-tour-part",       "08-tour-swing",
    "09-update",        "10-main-after",     "11-four-bars",       "12-tour-tools",
    "13-four-bars-many", "14-song-four-bars", "15-own-bars-34",     "16-tap-to-build",
};

// The onboarding tour's tips the walk shows.
constexpr int kTipPartView = 7;
constexpr int kTipSwing = 2;
constexpr int kTipStepTools = 5;

// The taps of the last step: a simple groove of two bars of 16ths at the take's tempo (in the
// standalone program the loop's), so the picture shows the groove and not a refusal.
constexpr double kTapStartSeconds = 1000.0;

// The first tap (n = 0) fixes the take's tempo; the rest follow it.
void appendTap(Kestomar& k, int pad, int n) {
    k.RecordTap({pad, std::numeric_limits<double>::quiet_NaN(), kTapStartSeconds + n * 60.0 / (k.tapTempo * 4.0)});
}

}  // namespace

std::string snapshotFolderFromEnv() {
    static const std::string folder = [] {
        const char* value = std::getenv("KM_SNAP_DIR");
        return std::string(value != nullptr ? value : "");
    }();
    return folder;
}

void Root::snapshotTour() {
    Kestomar& k = *plugin;
    if (snapFolder.empty() || k.isPluginBuild()) return;
    const double now = k.steadyNow();
    const bool loading = k.LibraryLoading();

    if (!(now - snapLogTime <= kLogEverySeconds)) {
        snapLogTime = now;
        std::ofstream log(std::filesystem::u8path(snapFolder + "/log.txt"), std::ios::app | std::ios::binary);
        if (log)
            log << "tick step=" << snapStep << " cat=" << (k.catalog ? 1 : 0) << " loading=" << (loading ? 1 : 0)
                << " tracks=" << k.project.tracks.size() << " pending=" << (snapshotPath.empty() ? 0 : 1)
                << " draws=" << frameCounter << '\n';
    }

    if (snapStep < 0) {
        if (k.catalog && !loading && !k.project.tracks.empty()) {
            snapStep = 0;
            snapNextTime = now + kStartDelaySeconds;
            tourStep = -1;
        }
        return;
    }
    if (now < snapNextTime || snapStep > kLastStep || !snapshotPath.empty()) return;

    if (!snapRequested) {
        snapshotPath = snapFolder + "/" + kSnapshotNames[snapStep] + ".png";
        snapRequested = true;
        setDirty();
        return;
    }
    snapRequested = false;
    snapNextTime = now + kStepSeconds;
    setDirty();
    switch (snapStep++) {
        case 0:
            partTab = kSoundTab;
            break;
        case 1:
            partTab = kPartTab;
            if (!k.project.tracks.empty()) openSoundMap(k.project.tracks.front().id, false);
            break;
        case 2:
            soundMapOpen = false;
            k.ToggleSongMode();
            break;
        case 3:
            k.ToggleSongMode();
            mixerShown = true;
            break;
        case 4:
            mixerShown = false;
            librariesOpen = true;
            break;
        case 5:
            librariesOpen = false;
            tourStep = kTipPartView;
            break;
        case 6:
            tourStep = kTipSwing;
            break;
        case 7:
            tourStep = -1;
            updateNoticeForced = true;
            break;
        case 8:
            updateNoticeForced = false;
            break;
        case 9:
            k.SetLoopLength(4);
            stepTool = kThreeHitsTool;
            k.SetBarFill(3, "snare_roll");
            break;
        case 10:
            tourStep = kTipStepTools;
            break;
        case 11:
            tourStep = -1;
            for (const km::Role role : {km::RoleTom, km::RoleRide, km::RolePercHigh, km::RoleCrash}) k.AddPart(role);
            rowsScroll = 1000.0f;  // the loop view clamps it to its content
            barPage = 1;
            pageFollow = false;
            break;
        case 12:
            k.ToggleSongMode();
            break;
        case 13: {
            k.ToggleSongMode();
            stepTool = kHitTool;
            for (const km::Track& part : k.project.tracks) {
                if (part.role != km::RoleClosedHat && part.role != km::RoleShaker) continue;
                k.ToggleStep(part.id, 2 * k.project.steps_per_bar + 3);  // the fourth step of bar 3
                break;
            }
            if (k.project.bars34 == 0) k.SetBars34Follow(false);
            barPage = 1;
            pageFollow = false;
            break;
        }
        case 14:
            k.OpenTapMode();
            for (int bar = 0; bar < 2; ++bar) {
                for (int step = 0; step < 16; ++step) {
                    const int n = bar * 16 + step;
                    if (step % 4 == 0) appendTap(k, 0, n);
                    if (step == 4 || step == 12) appendTap(k, 1, n);
                    if (step % 4 == 2) appendTap(k, 2, n);
                }
            }
            break;
        default:
            break;  // the last picture: the tour is over
    }
}

bool writeSnapshotImage(const std::string& path, int width, int height, const std::vector<std::uint8_t>& bgra,
                        bool premultiplied) {
    if (!premultiplied || width <= 0 || height <= 0 || bgra.size() < std::size_t(width) * std::size_t(height) * 4)
        return false;
    return platform::writePng(std::filesystem::u8path(path), width, height, bgra.data());
}

}  // namespace kmui
