// File names as DOS finds them: a game directory copied from DOS or Windows
// holds its files in whatever case the old system or the copy tool gave
// them, and DOS found "PLAYER.QM" as "player.qm" alike. The one rule for
// which name is a game file's, in any case, fed with a directory's entries
// as a host lists them; every host and view asks it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// The one of the game's six files that name stands for in any ASCII case,
// by the name the program asks for it ("PLAYER.QM" for "player.qm"), or
// nothing for a name of no game file.
std::optional<std::string_view> gameFileNamed(std::string_view name);

// Whether name stands for one of the game's data files or its weights (not
// a report), in any ASCII case.
bool isGameDataName(std::string_view name);

// Which entry of a directory stands for name: the name as spelt where it is
// there, else its one match in other case. Several matches in other case
// are never guessed between: none is taken, and they are told.
struct FoundName {
    std::optional<std::string> entry; // the entry to open, if one stands for name
    std::vector<std::string> several; // the matches in other case, sorted, when there are several
};
FoundName findName(std::string_view name, const std::vector<std::string>& entries);

// The several matches as the words name them: "Player.qm, player.qm".
std::string severalNames(const std::vector<std::string>& several);

} // namespace qm::platform
