// The picture's cells laid over the 320x200 frame, for the terminal player:
// for each pixel of the cells, the frame's pixel nearest to its centre, and
// which cells show a given area of the frame.
#pragma once

#include <vector>

#include "frontend/runner/changed_area.h"

namespace frontend {

struct CellGrid {
    static constexpr int frameWidth = 320, frameHeight = 200;

    int columns = 0, rows = 0, cellWidth = 0, cellHeight = 0;
    std::vector<int> sourceX, sourceY;  // the frame's pixel for each pixel of the cells

    void resize(int columns_, int rows_, int cellWidth_, int cellHeight_) {
        columns = columns_, rows = rows_, cellWidth = cellWidth_, cellHeight = cellHeight_;
        sourceX.resize(size_t(columns * cellWidth));
        for (size_t x = 0; x < sourceX.size(); ++x)
            sourceX[x] = int((2 * x + 1) * frameWidth / (2 * sourceX.size()));
        sourceY.resize(size_t(rows * cellHeight));
        for (size_t y = 0; y < sourceY.size(); ++y)
            sourceY[y] = int((2 * y + 1) * frameHeight / (2 * sourceY.size()));
    }

    // The cells that show a pixel of `area`, as a rectangle of cells
    // (empty when none does).
    Area cellsShowing(Area area) const {
        int x0 = 0, x1 = columns, y0 = 0, y1 = rows;
        while (x0 < columns && sourceX[size_t((x0 + 1) * cellWidth - 1)] < area.x) ++x0;
        while (x1 > x0 && sourceX[size_t((x1 - 1) * cellWidth)] >= area.x + area.width) --x1;
        while (y0 < rows && sourceY[size_t((y0 + 1) * cellHeight - 1)] < area.y) ++y0;
        while (y1 > y0 && sourceY[size_t((y1 - 1) * cellHeight)] >= area.y + area.height) --y1;
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

}  // namespace frontend
