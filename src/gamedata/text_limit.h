// Every text the program handles is a byte string of at most 160 characters.
#pragma once

#include <cstddef>

namespace qm {

inline constexpr std::size_t TextLimit = 160;

} // namespace qm
