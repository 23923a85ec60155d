// A board's live status line, fitted to the terminal's width.
#pragma once

#include <cstddef>
#include <string>

#include "logger/core/run_statistics.h"

namespace tavrin_log {

// Port, reading, range and state always; then minimum, maximum, mean, frames and
// checksum errors, each as long as the whole still fits in columns, so a narrow
// terminal loses the figures from the right, never a line to wrapping; last the
// alarm while there is one (from kAlarmMark on), for which the figures give way.
// A line whose first parts are wider than the terminal is cut at its edge.
// columns 0: the width is not known, and the line is whole.
std::string LiveLine(const BoardState& board, std::size_t columns);

}  // namespace tavrin_log
