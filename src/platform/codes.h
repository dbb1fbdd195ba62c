// Every exit status of the program, named once. First the codes of a failed
// run: the DOS numbering the game's sysops know, which the failure message
// and the exit status give. Each host maps its own error numbers onto them
// (the documentation lists how).
#pragma once

#include <cstdint>

namespace qm::platform::code {

inline constexpr std::uint8_t Success = 0;
inline constexpr std::uint8_t FileNotFound = 2;
inline constexpr std::uint8_t PathNotFound = 3;
inline constexpr std::uint8_t TooManyOpenFiles = 4;
inline constexpr std::uint8_t AccessDenied = 5;
inline constexpr std::uint8_t InvalidHandle = 6;
inline constexpr std::uint8_t InvalidAccess = 12;
// A transfer that came back short: a data file too short for a record, or a
// write the disk took only part of.
inline constexpr std::uint8_t ShortRead = 100;
inline constexpr std::uint8_t ShortWrite = 101;
// The DOS critical errors 0 to 12 are 150 plus their number.
inline constexpr std::uint8_t CriticalError = 150;
inline constexpr std::uint8_t WriteProtected = CriticalError + 0;
inline constexpr std::uint8_t DriveNotReady = CriticalError + 2;
inline constexpr std::uint8_t GeneralFailure = CriticalError + 12;
// A file or a list that never ends (a device in place of a file, or a file
// changed under the run) is a general failure, never a hang.
inline constexpr std::uint8_t PastLimit = GeneralFailure;

// The program's other exit statuses: a wrong argument (refused before any
// file is opened), an answer that could not be written to standard output
// and a dry run that cannot tell whether the run would go through (what it
// would have to know only a change would show), as in <sysexits.h>, and a
// run ended by a break.
inline constexpr std::uint8_t Usage = 64;
inline constexpr std::uint8_t OutputFailed = 74;
inline constexpr std::uint8_t CannotTell = 75;
inline constexpr std::uint8_t Break = 255;

} // namespace qm::platform::code
