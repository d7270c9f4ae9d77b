/*
 * Takes the resident size once at the start and subtracts it from the kernel's later peak mark.
 */
#include "support/peak_memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace kmtest {

namespace {

// A "<field>: <kB> kB" line of /proc/self/status, in MB.
double statusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    // stod skips the padding and stops at " kB", so 2048 kB gives 2.0.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    // Also the answer when the file cannot be read.
    return 0.0;
}

}  // namespace

PeakMemory::PeakMemory() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    startMb_ = statusMb("VmRSS");
}

double PeakMemory::peakMb() const { return statusMb("VmHWM") - startMb_; }

}  // namespace kmtest
