// The dry run: the whole run, by the same code, on an in-memory copy of the
// game (the view host). It opens every file for reading only and writes
// nothing; it meets every failure the real run would meet that can be known
// without writing, with the same status and message.
#pragma once

#include "platform/host.h"
#include "report/layout.h"
#include "run/run_sequence.h"
#include "views/explain.h"

#include <string>

namespace qm {

struct DryRun {
    RunOutcome outcome;
    std::size_t changedRecords = 0; // player records the real run would change
    std::string ansi, text;         // the reports as the real run would write them
    std::vector<Line> bulletin;     // their lines, which a terminal is shown
    RunPicture picture;             // for the explanations; complete runs only
    PageRequest pages;              // the pages asked for
    BoardRequest board;             // and the history and the picture
    Baseline before;                // the board the movement is counted from
    std::string historyLine;        // what the run would append to its history
    SiteBuilt site;                 // the pages of the site it would write and keep
    std::string holder;             // what holds the game in use, in words; empty at rest
    // Why a run that went through here might not go through on the disk,
    // where that cannot be known without changing something; empty when
    // all could be known.
    std::string cannotTell;
};

enum class InUse { Refuse, Note };

// progress: whether the progress lines go to standard error, as in a run.
// The pages asked for are the only files written on the disk. A game in use
// is waited for as the real run would wait (wait), and then refused as the
// run would refuse it, or (Note) only noted in holder.
DryRun dryRun(platform::ViewableHost& disk, bool progress, const PageRequest& pages = {},
              const GameWait& wait = {}, InUse inUse = InUse::Refuse,
              const BoardRequest& board = {});

} // namespace qm
