#include "platform/beside_file.h"

#include "platform/codes.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <random>

namespace qm::platform {

namespace {

// Names taken by others (or left by an earlier run) are passed over this
// many times before the write gives up.
constexpr int MostNames = 100;

// Bits for a new name: the system's randomness, or the clock where there is
// none (a name taken is passed over all the same).
std::uint64_t randomBits() {
    try {
        std::random_device device;
        return std::uint64_t{device()} << 32 | device();
    } catch (const std::exception&) {
        return static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

} // namespace

std::string besideName(std::uint64_t random) {
    constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".qmrank-";
    for (int at = 0; at < 6; ++at) {
        name += letters[(random >> (8 * at) & 0xff) % letters.size()];
    }
    return name;
}

bool isBesideName(std::string_view name) {
    constexpr std::string_view prefix = ".qmrank-";
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           std::all_of(name.begin() + prefix.size(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

Result writeBeside(BesideCalls& calls, std::span<const std::byte> bytes) {
    // Unmade.
    Result failure;
    BesideCalls::Made made = BesideCalls::Made::NameTaken;
    for (int names = 0; made == BesideCalls::Made::NameTaken && names < MostNames; ++names) {
        made = calls.make(besideName(randomBits()), failure);
    }
    if (made != BesideCalls::Made::Made) {
        return failure;
    }
    // Open: each step only while all before it went through. A failed
    // allocation on the way removes the new file too, as any failure does.
    try {
        const auto step = [&failure](Result result) {
            if (failure.code == 0 && result.code != 0) {
                failure = result;
            }
        };
        failure = Result{};
        step(calls.keep());
        if (failure.code == 0) {
            step(calls.write(bytes));
        }
        if (failure.code == 0) {
            step(calls.sync());
        }
        step(calls.close()); // Closed, whatever came before
        if (failure.code == 0) {
            step(calls.renameOver());
        }
        if (failure.code != 0) {
            calls.remove(); // Removed
            return failure;
        }
    } catch (const std::bad_alloc&) {
        calls.remove();
        throw;
    }
    return Result{code::Success, bytes.size()}; // Done
}

} // namespace qm::platform
