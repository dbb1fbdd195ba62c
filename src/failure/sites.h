// Every place where a file operation's result is tested, named and numbered
// once: the code names a site by these constants, and the site table
// (run/sites.cpp) gives each its words. A location ("0004:0002") is the
// subsystem (1 run control, 2 game data files, 3 weights file, 4 ranking,
// 5 report) and the number of the step within it.
#pragma once

#include "failure/failure.h"

namespace qm {

// Opening and closing the data files are steps of run control, and are
// reported as such.
namespace dataFileSite {
inline constexpr Site openPlayer{1, 1};
inline constexpr Site openSector{1, 2};
inline constexpr Site openPort{1, 3};
inline constexpr Site closePlayer{1, 4};
inline constexpr Site closeSector{1, 5};
inline constexpr Site closePort{1, 6};
inline constexpr Site lockPlayer{1, 7}; // another qmrank is working on the game
} // namespace dataFileSite

namespace runSite {
inline constexpr Site standardStreams{1, 8}; // a closed standard stream could not be filled
inline constexpr Site gameInUse{1, 9};       // another program has the game open for writing
inline constexpr Site memory{1, 10};         // an allocation failed, wherever the run was
inline constexpr Site openFiles{1, 11};      // the run could not open all it needs at once
} // namespace runSite

namespace weightsSite {
inline constexpr Site open{3, 1};
inline constexpr Site line1{3, 2};
inline constexpr Site line2{3, 3};
inline constexpr Site line3{3, 4};
inline constexpr Site line4{3, 5};
inline constexpr Site close{3, 6};
} // namespace weightsSite

// Each step of the ranking has its own, so that the location alone tells
// which step failed.
namespace rankingSite {
inline constexpr Site ownerMapSectorRead{4, 1};
inline constexpr Site baseValueRead{4, 2};
inline constexpr Site baseValueWrite{4, 3};
inline constexpr Site bonusPlayerRead{4, 4};
inline constexpr Site bonusSectorRead{4, 5};
inline constexpr Site bonusPlayerReread{4, 6};
inline constexpr Site bonusPlayerWrite{4, 7};
inline constexpr Site listPlayerRead{4, 8};
inline constexpr Site listFirstWrite{4, 9};
inline constexpr Site listWalkRead{4, 10};
inline constexpr Site listHeadRead{4, 11};
inline constexpr Site listHeadWrite{4, 12};
inline constexpr Site listPreviousRead{4, 13};
inline constexpr Site listPreviousWrite{4, 14};
inline constexpr Site listBetweenRead{4, 15};
inline constexpr Site listBetweenWrite{4, 16};
inline constexpr Site listLastRead{4, 17};
inline constexpr Site listLastWrite{4, 18};
inline constexpr Site listAppendRead{4, 19};
inline constexpr Site listAppendWrite{4, 20};
} // namespace rankingSite

namespace reportSite {
inline constexpr Site createAnsi{5, 1};
inline constexpr Site createText{5, 2};
inline constexpr Site walkRead{5, 3};
inline constexpr Site writeAnsi{5, 4};
inline constexpr Site closeAnsi{5, 5};
inline constexpr Site writeText{5, 6};
inline constexpr Site closeText{5, 7};
inline constexpr Site replaceHtml{5, 8};
inline constexpr Site replaceUtf8{5, 9};
inline constexpr Site renderPicture{5, 10};
inline constexpr Site replacePicture{5, 11};
inline constexpr Site openHistory{5, 12};
inline constexpr Site appendHistory{5, 13};
inline constexpr Site replaceCtrlA{5, 14};
inline constexpr Site replacePipeCodes{5, 15};
inline constexpr Site replacePcboard{5, 16};
inline constexpr Site replaceUtf8Ansi{5, 17};
inline constexpr Site replaceHtmlFragment{5, 18};
inline constexpr Site lookSite{5, 19};  // the --site DIR, before the game is changed
inline constexpr Site buildSite{5, 20}; // and built once the history's line is in
// What the pages and the picture would meet, and the renderer's load, met
// before the game changes.
inline constexpr Site checkHtml{5, 21};
inline constexpr Site checkUtf8{5, 22};
inline constexpr Site checkCtrlA{5, 23};
inline constexpr Site checkPipeCodes{5, 24};
inline constexpr Site checkPcboard{5, 25};
inline constexpr Site checkUtf8Ansi{5, 26};
inline constexpr Site checkHtmlFragment{5, 27};
inline constexpr Site checkPicture{5, 28};
inline constexpr Site loadRenderer{5, 29};
// The league's packet (--league-packet DIR --league-key KEYFILE): its box
// and its key are looked at before the game is opened, and it is sent
// once everything else is complete.
inline constexpr Site openLeagueBox{5, 30};
inline constexpr Site readLeagueKey{5, 31};
inline constexpr Site takeLeagueSequence{5, 32};
inline constexpr Site writeLeaguePacket{5, 33};
} // namespace reportSite

} // namespace qm
