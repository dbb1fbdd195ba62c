#include "run/sites.h"

#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/rankings.h"
#include "report/web_pages.h"
#include "run/game_at_rest.h"
#include "run/history.h"
#include "run/run_sequence.h"
#include "run/site_build.h"
#include "weights/weights.h"

namespace qm {

namespace {

using enum platform::Operation;

const SiteEntry Table[] = {
    {dataFileSite::openPlayer, Open, PlayerFileName, 0, "opening PLAYER.QM"},
    {dataFileSite::openSector, Open, SectorFileName, 0, "opening SECTOR.QM"},
    {dataFileSite::openPort, Open, PortFileName, 0, "opening PORT.QM"},
    {dataFileSite::closePlayer, Close, PlayerFileName, 5, "closing PLAYER.QM"},
    {dataFileSite::closeSector, Close, SectorFileName, 5, "closing SECTOR.QM"},
    {dataFileSite::closePort, Close, PortFileName, 5, "closing PORT.QM"},
    {dataFileSite::lockPlayer, Lock, PlayerFileName, 0, "locking the game"},
    {runSite::standardStreams, std::nullopt, "", 0,
     "opening /dev/null for a closed standard stream, before the run"},
    {runSite::gameInUse, std::nullopt, "", 0,
     "because the game is in use by another program, before writing anything"},
    {runSite::memory, std::nullopt, "", 0, "because memory ran out, wherever the run was"},
    {runSite::openFiles, std::nullopt, "", 0,
     "making sure the files the run needs can be open at once, before the game is changed"},
    {weightsSite::open, Open, WeightsFileName, 0, "opening warcond.dat"},
    {weightsSite::line1, Read, WeightsFileName, 0, "reading line 1 of warcond.dat"},
    {weightsSite::line2, Read, WeightsFileName, 0, "reading line 2 of warcond.dat"},
    {weightsSite::line3, Read, WeightsFileName, 0, "reading line 3 of warcond.dat"},
    {weightsSite::line4, Read, WeightsFileName, 0, "reading line 4 of warcond.dat"},
    {weightsSite::close, Close, WeightsFileName, 0, "closing warcond.dat"},
    {rankingSite::ownerMapSectorRead, ReadAt, SectorFileName, 2,
     "reading a sector for the fighter owner map"},
    {rankingSite::baseValueRead, ReadAt, PlayerFileName, 3, "reading a player for its base value"},
    {rankingSite::baseValueWrite, WriteAt, PlayerFileName, 3, "writing a player's base value"},
    {rankingSite::bonusPlayerRead, ReadAt, PlayerFileName, 4,
     "reading a player for the fighter bonus"},
    {rankingSite::bonusSectorRead, ReadAt, SectorFileName, 4,
     "reading a sector for the fighter bonus"},
    {rankingSite::bonusPlayerReread, ReadAt, PlayerFileName, 4,
     "reading a player again to add a sector's bonus"},
    {rankingSite::bonusPlayerWrite, WriteAt, PlayerFileName, 4,
     "writing a player's value with a sector's bonus"},
    {rankingSite::listPlayerRead, ReadAt, PlayerFileName, 5,
     "reading a player to put it into the ranked list"},
    {rankingSite::listFirstWrite, WriteAt, PlayerFileName, 5,
     "writing the first player of the ranked list"},
    {rankingSite::listWalkRead, ReadAt, PlayerFileName, 5,
     "reading a list entry while walking the ranked list"},
    {rankingSite::listHeadRead, ReadAt, PlayerFileName, 5,
     "reading a player to put it at the head of the list"},
    {rankingSite::listHeadWrite, WriteAt, PlayerFileName, 5,
     "writing a player put at the head of the list"},
    {rankingSite::listPreviousRead, ReadAt, PlayerFileName, 5,
     "reading the entry before an insertion"},
    {rankingSite::listPreviousWrite, WriteAt, PlayerFileName, 5,
     "writing the entry before an insertion"},
    {rankingSite::listBetweenRead, ReadAt, PlayerFileName, 5,
     "reading a player inserted between two entries"},
    {rankingSite::listBetweenWrite, WriteAt, PlayerFileName, 5,
     "writing a player inserted between two entries"},
    {rankingSite::listLastRead, ReadAt, PlayerFileName, 5,
     "reading the last entry to append after it"},
    {rankingSite::listLastWrite, WriteAt, PlayerFileName, 5,
     "writing the last entry with its new link"},
    {rankingSite::listAppendRead, ReadAt, PlayerFileName, 5,
     "reading a player appended at the end"},
    {rankingSite::listAppendWrite, WriteAt, PlayerFileName, 5,
     "writing a player appended at the end"},
    {reportSite::createAnsi, Create, AnsiReportName, 5, "creating rankings.ans"},
    {reportSite::createText, Create, TextReportName, 5, "creating rankings.txt"},
    {reportSite::walkRead, ReadAt, PlayerFileName, 5, "reading a player for its row of the report"},
    {reportSite::writeAnsi, Write, AnsiReportName, 5, "writing rankings.ans"},
    {reportSite::closeAnsi, Close, AnsiReportName, 5, "closing rankings.ans"},
    {reportSite::writeText, Write, TextReportName, 5, "writing rankings.txt"},
    {reportSite::closeText, Close, TextReportName, 5, "closing rankings.txt"},
    {reportSite::replaceHtml, Replace, HtmlPageFile, 5,
     "writing the web page, after the reports and PLAYER.QM are complete"},
    {reportSite::replaceUtf8, Replace, Utf8PageFile, 5,
     "writing the UTF-8 text, after the reports and PLAYER.QM are complete"},
    {reportSite::renderPicture, std::nullopt, PictureFile, 5,
     "rendering rankings.ans as a picture (the renderer libansilove is missing or failed)"},
    {reportSite::replacePicture, Replace, PictureFile, 5,
     "writing the picture, after the reports and PLAYER.QM are complete"},
    {reportSite::openHistory, OpenHistory, HistoryFile, 0,
     "opening the history and reading its last line, before the game is changed"},
    {reportSite::appendHistory, Append, HistoryFile, 5,
     "appending the run's line to the history, after everything else is complete"},
    {reportSite::replaceCtrlA, Replace, CtrlAPageFile, 5,
     "writing the Ctrl-A bulletin, after the reports and PLAYER.QM are complete"},
    {reportSite::replacePipeCodes, Replace, PipeCodesPageFile, 5,
     "writing the pipe-code bulletin, after the reports and PLAYER.QM are complete"},
    {reportSite::replacePcboard, Replace, PcboardPageFile, 5,
     "writing the @X bulletin, after the reports and PLAYER.QM are complete"},
    {reportSite::replaceUtf8Ansi, Replace, Utf8AnsiPageFile, 5,
     "writing the UTF-8 ANSI bulletin, after the reports and PLAYER.QM are complete"},
    {reportSite::replaceHtmlFragment, Replace, HtmlFragmentPageFile, 5,
     "writing the HTML fragment, after the reports and PLAYER.QM are complete"},
    {reportSite::lookSite, std::nullopt, SiteDirectory, 0,
     "looking at the site's directory, before the game is changed"},
    {reportSite::buildSite, std::nullopt, SiteDirectory, 5,
     "building the site from the history, after the history's line is appended"},
    {reportSite::checkHtml, CheckReplace, HtmlPageFile, 0,
     "looking at where the web page goes, before the game is changed"},
    {reportSite::checkUtf8, CheckReplace, Utf8PageFile, 0,
     "looking at where the UTF-8 text goes, before the game is changed"},
    {reportSite::checkCtrlA, CheckReplace, CtrlAPageFile, 0,
     "looking at where the Ctrl-A bulletin goes, before the game is changed"},
    {reportSite::checkPipeCodes, CheckReplace, PipeCodesPageFile, 0,
     "looking at where the pipe-code bulletin goes, before the game is changed"},
    {reportSite::checkPcboard, CheckReplace, PcboardPageFile, 0,
     "looking at where the @X bulletin goes, before the game is changed"},
    {reportSite::checkUtf8Ansi, CheckReplace, Utf8AnsiPageFile, 0,
     "looking at where the UTF-8 ANSI bulletin goes, before the game is changed"},
    {reportSite::checkHtmlFragment, CheckReplace, HtmlFragmentPageFile, 0,
     "looking at where the HTML fragment goes, before the game is changed"},
    {reportSite::checkPicture, CheckReplace, PictureFile, 0,
     "looking at where the picture goes, before the game is changed"},
    {reportSite::loadRenderer, std::nullopt, PictureFile, 0,
     "loading the renderer libansilove for the picture, before the game is changed"},
    {reportSite::openLeagueBox, std::nullopt, LeagueBoxFile, 0,
     "looking at the league's outbound box, before the game is opened"},
    {reportSite::readLeagueKey, std::nullopt, LeagueKeyFile, 0,
     "reading the league key and its round and sequence, before the game is opened"},
    {reportSite::takeLeagueSequence, std::nullopt, LeagueKeyFile, 5,
     "taking the league packet's sequence number beside its key, after everything else is "
     "complete"},
    {reportSite::writeLeaguePacket, std::nullopt, LeagueBoxFile, 5,
     "writing the league packet, after everything else is complete"},
};

} // namespace

std::span<const SiteEntry> siteTable() {
    return Table;
}

const SiteEntry* findSite(Site site) {
    for (const auto& entry : Table) {
        if (entry.site == site) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace qm
