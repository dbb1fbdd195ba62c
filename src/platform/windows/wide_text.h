// The program works in UTF-8 throughout; Windows takes names and gives the
// command line in UTF-16. The conversion happens here, at the host's edge,
// so a name outside the ANSI code page (страница.html, ページ.html) is
// never lost on the way.
#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

// Text that is not valid UTF-8 (or UTF-16) keeps a replacement character
// for each bad sequence, as Windows converts it.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

} // namespace qm::platform
