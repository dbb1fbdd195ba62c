// Where the lenient reading of the weights file took a line for something
// other than what it says: a line end of LF alone, a tab before a number,
// letters after or instead of digits, a number past 16 bits. The weights
// stay as read; these are words for the sysop.
#pragma once

#include "weights/weights.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Each warning names the line, what it holds and what it was read as, e.g.
//   line 2 of warcond.dat (weight D), "1O", is read as 1: the number stops at 'O'
// file: the weights file's name as it is on the disk ("WARCOND.DAT").
std::vector<std::string> weightWarnings(const WeightLines& lines, const Weights& weights,
                                        std::string_view file = WeightsFileName);

} // namespace qm
