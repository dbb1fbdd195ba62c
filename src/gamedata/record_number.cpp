#include "gamedata/record_number.h"

namespace qm {

std::optional<RecordPlace> mapRecordNumber(RecordNumber n, const RecordBounds& bounds) {
    std::optional<RecordPlace> place;
    if (n <= PlayerLimit) {
        place = RecordPlace{DataFile::Player, n};
    } else if (n <= bounds.portBase) {
        place = RecordPlace{DataFile::Sector, n - bounds.sectorBase};
    } else if (n <= bounds.portUpperBase) {
        place = RecordPlace{DataFile::Port, n - bounds.portBase};
    } else if (n <= bounds.recordLimit) {
        place = RecordPlace{DataFile::Port, n - bounds.portUpperBase + 400};
    }
    if (place && place->record < 0) {
        return std::nullopt;
    }
    return place;
}

} // namespace qm
