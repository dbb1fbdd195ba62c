// The rows of the bulletin as JSON, one object a row, the same in the dry
// run's JSON and in the history: rank, value, name (UTF-8), player, team,
// types, and where the row stood on the board before and how it moved.
#pragma once

#include "report/layout.h"
#include "report/movement.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace qm {

nlohmann::json rowsJson(const std::vector<ListEntry>& entries, const Baseline& before);

} // namespace qm
