// Why a packet is refused, each with the words the merge prints for it and
// the reference lists: one table for code, tests and documents.
#pragma once

#include <string_view>

namespace qm::league {

// From TooBig to OutOfRange the order is the one in which readPacket tests, so a packet with
// several faults is refused for the earliest of them.
enum class Refusal {
    OddName,
    NotAFile,
    TooBig,
    Truncated,
    NotUtf8,
    TooDeep,
    NotJson,
    OutOfRange,
    AnotherLeague,
    UnknownBbs,
    WrongName,
    BadSignature,
    StaleRound,
    FutureRound,
    Replayed,
    ReusedSequence,
    OlderSequence,
};

struct RefusalWords {
    Refusal refusal;
    std::string_view words;
};

// Each enumerator needs a row here: one without still compiles, but wordsOf gives it empty words.
// The 65536 is MostPacketBytes written out by hand, so the two must change together.
inline constexpr RefusalWords RefusalTable[] = {
    {Refusal::OddName, "a name no packet has (a packet's holds only letters, digits, '-' and '.')"},
    {Refusal::NotAFile, "not a regular file (a link, a directory, a FIFO or a device)"},
    {Refusal::TooBig, "too big: a packet holds at most 65536 bytes"},
    {Refusal::Truncated, "truncated: no whole signature line after the rows"},
    {Refusal::NotUtf8, "not UTF-8"},
    {Refusal::TooDeep, "not a packet: JSON nested deeper than a packet's"},
    {Refusal::NotJson, "not JSON"},
    {Refusal::OutOfRange, "a field out of range"},
    {Refusal::AnotherLeague, "another league"},
    {Refusal::UnknownBbs, "unknown BBS"},
    {Refusal::WrongName, "named for another packet than it holds"},
    {Refusal::BadSignature, "bad signature"},
    {Refusal::StaleRound, "stale round"},
    {Refusal::FutureRound, "a round the league has not begun"},
    {Refusal::Replayed, "replayed sequence"},
    {Refusal::ReusedSequence, "a sequence number this member gave another packet"},
    {Refusal::OlderSequence, "older sequence"},
};

// Searches by value, not by position, so the rows may stand in another order than the enum. The
// view returned points into a string literal and stays valid for the whole run.
constexpr std::string_view wordsOf(Refusal refusal) {
    for (const auto& row : RefusalTable) {
        if (row.refusal == refusal) {
            return row.words;
        }
    }
    return "";
}

} // namespace qm::league
