// State of tagged rich text and of tables: the named text styles and the open tables, both kept
// by the object across documents.
#pragma once

#include "pdf/content/text_tags.h"

#include <cstdint>
#include <vector>

namespace pagora::detail {

struct RichTextState {
    TextTags text_tags; // the tags in force, in the order first defined
};

// One open table: the grid in user units, origin top-left, y downwards.
struct TableRecord {
    float x = 0;
    float y = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    float row_height = 0;
    std::vector<float> column_x; // columns + 1 boundaries, column_x[0] = x
    std::vector<float> row_y;    // rows + 1 boundaries, row_y[0] = y
    // The last cell asked for, its column and column span after clamping.
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::int32_t row_span = 0;
    std::int32_t col_span = 0;
};

struct TableState {
    std::vector<TableRecord> tables; // the open tables, innermost last
};

} // namespace pagora::detail
