// qmrank-world: writes a complete game directory for trying qmrank out, for
// the tests and for the benchmark. It never writes over an existing game
// unless told to.
#include "world.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int ExitUsage = 64;
constexpr int ExitRefused = 73;

const char Usage[] = "usage: qmrank-world demo [--overwrite] DIR\n"
                     "       qmrank-world random --seed N [--overwrite] DIR\n"
                     "       qmrank-world heaviest [--overwrite] DIR\n";

struct Request {
    std::string kind;
    std::optional<std::uint64_t> seed;
    bool overwrite = false;
    std::filesystem::path dir;
};

std::optional<Request> readRequest(const std::vector<std::string>& args) {
    if (args.empty()) {
        return std::nullopt;
    }
    Request request{args[0], std::nullopt, false, {}};
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--overwrite") {
            request.overwrite = true;
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
            std::uint64_t seed = 0;
            const auto& text = args[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (error != std::errc() || end != text.data() + text.size()) {
                return std::nullopt;
            }
            request.seed = seed;
        } else if (request.dir.empty() && !args[i].starts_with("--")) {
            request.dir = args[i];
        } else {
            return std::nullopt;
        }
    }
    const bool known = request.kind == "demo" || request.kind == "heaviest" ||
                       (request.kind == "random" && request.seed);
    if (!known || request.dir.empty() || (request.seed && request.kind != "random")) {
        return std::nullopt;
    }
    return request;
}

// The name of a game file already in dir, if any.
std::optional<std::string> existingGameFile(const std::filesystem::path& dir) {
    for (const char* name : qm::world::GameFileNames) {
        std::error_code error;
        if (std::filesystem::exists(dir / name, error) || error) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const auto request = readRequest({argv + (argc > 0 ? 1 : 0), argv + argc});
    if (!request) {
        std::fputs(Usage, stderr);
        return ExitUsage;
    }
    if (const auto found = existingGameFile(request->dir); found && !request->overwrite) {
        std::fprintf(stderr,
                     "qmrank-world: %s already holds %s; refusing to write over a game "
                     "(add --overwrite to replace it)\n",
                     request->dir.string().c_str(), found->c_str());
        return ExitRefused;
    }
    try {
        std::filesystem::create_directories(request->dir);
        const auto world = request->kind == "demo"       ? qm::world::demoWorld()
                           : request->kind == "heaviest" ? qm::world::heaviestWorld()
                                                         : qm::world::randomWorld(*request->seed);
        world.writeTo(request->dir);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qmrank-world: %s\n", error.what());
        return 1;
    }
    return 0;
}
