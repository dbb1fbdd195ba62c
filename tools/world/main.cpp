// qmrank-world: writes a complete game directory for trying qmrank out, for
// the tests and for the benchmark. It never writes over an existing game
// unless told to.
#include "world.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Reads the arguments into a Request, makes the directory if need be, looks for a game already
// there, builds the chosen world in memory and only then writes it. Each step can end the program,
// and the order matters: bad arguments are refused before the disk is touched, and the search for
// a game needs the directory to exist. Helpers that can fail hand back an optional. From
// readRequest an empty one means failure, but from makeDirectory and existingGameFile it means
// that nothing stands in the way.
constexpr int ExitUsage = 64;
// Shared by a path that is no directory, a directory that cannot be made, a game already there and
// a failed write; the message tells them apart.
constexpr int ExitCannotWrite = 73;

// The tests expect the first of these lines straight after the fault, so a change to it must be
// made there too.
const char Usage[] = "usage: qmrank-world demo [--overwrite] DIR\n"
                     "       qmrank-world random --seed N [--overwrite] DIR\n"
                     "       qmrank-world heaviest [--overwrite] DIR\n"
                     "       qmrank-world --help | -h | --version\n";

// QMRANK_VERSION and QMRANK_LICENSE_FILE must be defined by the build as string literals, since
// they are joined to the text around them.
const char Version[] = "qmrank-world " QMRANK_VERSION "\n"
                       "Copyright (c) 2026 the qmrank authors. Free software under the MIT "
                       "licence.\n"
                       "The licence is in " QMRANK_LICENSE_FILE ".\n";

// Starts with an empty line because it is printed straight after Usage.
const char Help[] =
    "\n"
    "Writes a complete game directory (PLAYER.QM, SECTOR.QM, PORT.QM, warcond.dat)\n"
    "for trying qmrank out. DIR is made if it does not exist (its parent must).\n"
    "\n"
    "  demo       a fixed, realistic game: named ships of all three types, teams,\n"
    "             an exempt sysop ship, unranked players, posted fighters\n"
    "  random     a seeded world full of edge cases: ties, wrap-around, exempt and\n"
    "             unranked players, negative fields, odd weights (--seed N)\n"
    "  heaviest   the costliest world for a run: all 79 players ranked, each\n"
    "             inserted at the end of the list, all 1000 sectors posted\n"
    "\n"
    "A directory that already holds a game file (in any case) is refused with\n"
    "status 73 unless --overwrite is given. Bad arguments give status 64.\n";

struct Request {
    std::string kind;
    // Optional so that seed 0, which is valid, differs from no seed given.
    std::optional<std::uint64_t> seed;
    bool overwrite = false;
    std::filesystem::path dir;
};

// The request, or nothing with fault saying what is wrong with the words.
std::optional<Request> readRequest(const std::vector<std::string>& args, std::string& fault) {
    if (args.empty()) {
        fault = "no world named (demo, random or heaviest)";
        return std::nullopt;
    }
    // The world must be the first word: with --overwrite in front of it, that option is taken for
    // the name of a world and refused.
    Request request{args[0], std::nullopt, false, {}};
    if (request.kind != "demo" && request.kind != "heaviest" && request.kind != "random") {
        fault = "unknown world '" + request.kind + "' (demo, random or heaviest)";
        return std::nullopt;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--overwrite") {
            request.overwrite = true;
        } else if (args[i] == "--seed") {
            // Checked before the index moves on, so the read of the next word stays inside args.
            if (i + 1 == args.size()) {
                fault = "--seed needs a number";
                return std::nullopt;
            }
            std::uint64_t seed = 0;
            const auto& text = args[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            // from_chars stops at the first character that is no digit, so 7x parses as 7 and only
            // the end pointer gives it away. A sign, an empty word or a number beyond 64 bits sets
            // the error instead.
            if (error != std::errc() || end != text.data() + text.size()) {
                fault = "--seed needs a whole number from 0 up, not '" + text + "'";
                return std::nullopt;
            }
            request.seed = seed;
        } else if (request.dir.empty() && !args[i].starts_with("--")) {
            // Only the first such word is the directory; a second one falls through to the
            // unexpected argument, as does an unknown word with two dashes.
            request.dir = args[i];
        } else {
            fault = "unexpected argument '" + args[i] + "'";
            return std::nullopt;
        }
    }
    // When several things are wrong the first match is reported, so random with neither seed nor
    // directory is told about the seed. A random request that gets through has a seed, and main
    // relies on that.
    if (request.kind == "random" && !request.seed) {
        fault = "the random world needs --seed N";
    } else if (request.seed && request.kind != "random") {
        fault = "--seed goes with the random world only";
    } else if (request.dir.empty()) {
        fault = "no DIR given: name the directory to write the game into";
    } else {
        return request;
    }
    return std::nullopt;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Adds 32 to the ASCII capitals, so P (80) becomes p (112), whatever the locale; other
    // characters stay as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The sizes are compared first because std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a game file already in dir, in any case, if any.
std::optional<std::string> existingGameFile(const std::filesystem::path& dir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        for (const char* gameFile : qm::world::GameFileNames) {
            if (sameIgnoringCase(name, gameFile)) {
                // Gives the name as the directory spells it, so the user sees the file that is
                // really there.
                return name;
            }
        }
    }
    return std::nullopt;
}

int cannotWrite(const std::filesystem::path& dir, const std::string& why) {
    std::fprintf(stderr, "qmrank-world: cannot write a game into %s: %s\n", dir.string().c_str(),
                 why.c_str());
    // Returns the status so that main can print the reason and leave in one statement.
    return ExitCannotWrite;
}

// Makes dir itself, never its parents: a mistyped path is an error, not a
// new tree of directories.
std::optional<std::string> makeDirectory(const std::filesystem::path& dir) {
    std::error_code error;
    const auto status = std::filesystem::status(dir, error);
    // Nothing returned means the directory can be used; a text is the reason it cannot.
    if (std::filesystem::is_directory(status)) {
        return std::nullopt;
    }
    if (std::filesystem::exists(status)) {
        return "it is not a directory";
    }
    // A false result without an error means the directory came into being after the check above,
    // which is just as good.
    if (!std::filesystem::create_directory(dir, error) && error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Help counts only as the sole argument; in demo --help it is an unexpected argument.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(Usage, stdout);
        std::fputs(Help, stdout);
        // Output is buffered, so a full disk may show only at the flush; the status is then 1 and
        // not 0.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::fputs(Version, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::string fault;
    const auto request = readRequest(args, fault);
    if (!request) {
        std::fprintf(stderr, "qmrank-world: %s\n", fault.c_str());
        std::fputs(Usage, stderr);
        std::fputs("(qmrank-world --help describes the worlds)\n", stderr);
        return ExitUsage;
    }
    // Comes before the search for a game, which has to list the directory.
    if (const auto why = makeDirectory(request->dir)) {
        return cannotWrite(request->dir, *why);
    }
    // With --overwrite the search still runs, but what it finds no longer stops the write.
    if (const auto found = existingGameFile(request->dir); found && !request->overwrite) {
        std::fprintf(stderr,
                     "qmrank-world: %s already holds %s; refusing to write over a game "
                     "(add --overwrite to replace it)\n",
                     request->dir.string().c_str(), found->c_str());
        return ExitCannotWrite;
    }
    const auto world = request->kind == "demo"       ? qm::world::demoWorld()
                       : request->kind == "heaviest" ? qm::world::heaviestWorld()
                                                     : qm::world::randomWorld(*request->seed);
    try {
        world.writeTo(request->dir);
    } catch (const std::exception&) {
        return cannotWrite(request->dir, "a file could not be written");
    }
    return 0;
}
