// The horizontal layout of a step grid for one frame: which cells of the loop are on the shown
// page (a loop of four or more bars is split into bars 1-2 and 3-4 when allowed) and where each
// cell lies between two x edges, with wider gaps between beats and bars. Every panel that draws
// steps builds one on the stack.
#pragma once

#include <cstdint>

namespace km {

class GridLayout {
public:
    // Counts below 1 are taken as 1; `page` is clamped to the pages there are.
    GridLayout(std::int32_t cells, std::int32_t bars, std::int32_t cellsPerBar, std::int32_t cellsPerGroup,
               float x0, float x1, bool halvingAllowed, float rowHeight, std::int32_t page);

    float cellWidth() const;
    // The left x of cell `cell` of the whole loop (meant for cells of the shown page).
    float cellX(std::int32_t cell) const;
    // The y offset of the cells inside a row.
    float pad() const { return laneTop + 0.0f * lanePitch; }

    float x0 = 0.0f;
    float x1 = 0.0f;
    std::int32_t cells = 1;
    std::int32_t bars = 1;
    std::int32_t cellsPerBar = 1;
    std::int32_t cellsPerGroup = 1;  // one beat
    std::int32_t lanes = 1;
    std::int32_t pages = 1;
    std::int32_t firstCell = 0;  // the first cell of the shown page
    std::int32_t visibleCells = 1;
    float laneTop = 6.0f;
    float laneHeight = 0.0f;
    float lanePitch = 0.0f;
    float rowHeight = 0.0f;

private:
    std::int32_t cellGap() const;
    std::int32_t groupGap() const;
};

}  // namespace km
