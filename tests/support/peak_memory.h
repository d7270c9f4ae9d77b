// What a piece of work takes at its peak beyond what the process held before it, from Linux's own
// accounting: the peak mark (VmHWM) is reset at the start (clear_refs), and memory freed before it
// is handed back to the system first, so an earlier step's leftovers do not hide the cost.
#pragma once

namespace kmtest {

class PeakMemory {
public:
    PeakMemory();  // starts the measure
    // The peak resident size since the start less the size at the start, in MB.
    double peakMb() const;

private:
    double startMb_ = 0.0;
};

}  // namespace kmtest
