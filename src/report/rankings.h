// The rankings table, written twice: "rankings.ans" with a coloured heading
// and "rankings.txt" in plain text.
#pragma once

#include "failure/sites.h"
#include "gamedata/records.h"
#include "platform/known_files.h"
#include "report/layout.h"

#include <cstdint>

namespace qm {

using platform::AnsiReportName;
using platform::TextReportName;

// Creates both report files anew and writes the heading and one row for each
// non-exempt entry of the ranked list that starts at head (0: no entry).
// Returns the bulletin's lines as written; entries, if given, gets the
// entries of the list as the walk read them.
std::vector<Line> writeRankings(const OpenGame& game, std::int32_t head,
                                std::vector<ListEntry>* entries = nullptr);

// The entries of the ranked list from head, each read once in list order.
std::vector<ListEntry> walkRankedList(const OpenGame& game, std::int32_t head);

// The heading and one row for each non-exempt entry: the whole bulletin.
std::vector<Line> bulletinLines(const std::vector<ListEntry>& entries);

} // namespace qm
