// The look at the game that every real run makes before it opens the data
// files, alone: run in a game directory, it looks ROUNDS times (default
// 2000) through the system host and prints the median and the slowest look
// in microseconds, and what the last look found.
#include "gamedata/game_record.h"
#include "platform/host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string_view files[] = {"PLAYER.QM", "SECTOR.QM", "PORT.QM"};
    auto& host = qm::platform::systemHost();
    std::vector<double> micros;
    std::optional<qm::platform::GameHolder> found;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        found = host.gameInUse(files, static_cast<std::int64_t>(qm::RecordSize), nullptr);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("looks: %d, median %.1f us, slowest %.1f us; %s\n", rounds,
                micros[micros.size() / 2], micros.back(),
                found ? found->words.c_str() : "the game is at rest");
    return 0;
}
