// RecordNumber: one signed 16-bit number naming a record in one of the three
// data files, and its mapping onto a file and a record in it.
#pragma once

#include <cstdint>
#include <optional>

namespace qm {

using RecordNumber = std::int16_t;

enum class DataFile { Player, Sector, Port };

// The ranges of the mapping, fixed once per run after the data files open.
struct RecordBounds {
    std::int16_t sectorBase = 0;
    std::int16_t portBase = 0;
    std::int16_t portUpperBase = 0;
    std::int16_t recordLimit = 0;
};

inline constexpr std::int16_t PlayerLimit = 200;
inline constexpr RecordBounds GameBounds{
    .sectorBase = 1000, .portBase = 2000, .portUpperBase = 2400, .recordLimit = 2700};

struct RecordPlace {
    DataFile file;
    std::int32_t record;
};

// Where number n lies, or nothing when n names no record: above the record
// limit, and also below 0 or from 201 up to the sector base, which would lie
// before the start of a file.
// Defined here, as every record operation of a run maps its number.
inline std::optional<RecordPlace> mapRecordNumber(RecordNumber n, const RecordBounds& bounds) {
    const auto place = [](DataFile file, std::int32_t record) -> std::optional<RecordPlace> {
        if (record < 0) {
            return std::nullopt;
        }
        return RecordPlace{file, record};
    };
    if (n <= PlayerLimit) {
        return place(DataFile::Player, n);
    }
    if (n <= bounds.portBase) {
        return place(DataFile::Sector, n - bounds.sectorBase);
    }
    if (n <= bounds.portUpperBase) {
        return place(DataFile::Port, n - bounds.portBase);
    }
    if (n <= bounds.recordLimit) {
        return place(DataFile::Port, n - bounds.portUpperBase + 400);
    }
    return std::nullopt;
}

// Low 16 bits of a number held in a 32-bit variable.
inline RecordNumber recordNumberOf(std::int32_t wide) {
    return static_cast<RecordNumber>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(wide)));
}

} // namespace qm
