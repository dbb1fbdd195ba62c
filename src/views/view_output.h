// The views' output: the explanations as text and as JSON, and the dry
// run's result as JSON. Names become UTF-8 through the CP437 table.
#pragma once

#include "report/layout.h"
#include "report/movement.h"
#include "run/run_sequence.h"
#include "views/explain.h"

#include <string>
#include <vector>

namespace qm {

// A table of several players, or the whole breakdown of one.
// weightsFile: the name the weights were read from.
std::string explanationText(const std::vector<PlayerStory>& stories, const Weights& weights,
                            const std::string& weightsFile);

std::string explanationJson(const std::vector<PlayerStory>& stories, const Weights& weights,
                            const std::string& weightsFile);

struct DryRunSummary {
    int status = 0;
    std::string message;
    std::size_t changedRecords = 0;
    std::vector<ListEntry> list; // the ranked list; its non-exempt entries are the rows
    Baseline before;             // the board the rows' movement is counted from
    std::string cannotTell;      // what the dry run could not know, if anything
};

std::string dryRunJson(const DryRunSummary& summary);

// A failed run as one document: its status, location, message (without
// the CR LF) and words.
std::string failureJson(const RunOutcome& outcome, const std::string& words);

} // namespace qm
