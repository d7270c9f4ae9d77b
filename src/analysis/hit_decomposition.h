// Explaining each hit of a loop as a non-negative mix of template spectra (the library's
// one-shots, then also the loop's own clearest hits): the share each pad class takes decides the
// hit's class and which further classes sound with it. Ends with the test that turns away music.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"

namespace km {

// Rewrites classEnergy, classWeight, residual, classFlags and padClass of every hit from the
// templates (one pad class each, in template order). A hit without energy gets no class.
void decomposeHitSpectra(const std::vector<HitSpectrum>& templates, std::vector<LoopKitWorkHit>& hits,
                         const std::vector<std::int32_t>& padClasses);

// The whole stage before the music test: library templates, loop templates from clean hits,
// again with both, then the hits no class explains (or nearly silent) removed in order.
void decomposeLoopHits(std::vector<LoopKitWorkHit>& hits, const std::vector<SpectrumTemplate>& library,
                       double maxEnergy);

// The energy-weighted residual and transient share of the hits, and whether they sound like
// music more than drums.
bool soundsLikeMusic(const std::vector<LoopKitWorkHit>& hits, double& residual, double& transientShare);

}  // namespace km
