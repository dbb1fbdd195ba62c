// The dry run held against the real run on random worlds with faults the
// real file system gives: missing, short and read-only files, directories
// and FIFOs in place of files, a full disk (a file-size limit), too few
// file descriptors, a directory that cannot be written or listed, names in
// other case, old reports, and pages at odd places. Both run as an ordinary
// user who owns the game, so that file modes hold. The dry run must give
// the real run's status and message, the number of records it changes, the
// reports it writes byte for byte, the pages it writes byte for byte, and
// change nothing else.
#include "program.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Used as both the user and the group in giveToNobody. The games must belong to the user the
// program runs as, or the modes the faults set would not apply to it as owner.
constexpr uid_t Nobody = 65534;
#ifdef QMRANK_SANITIZED_PROGRAM // each start of the program is slower there
constexpr std::size_t Worlds = 30;
#else
constexpr std::size_t Worlds = 120;
#endif

// Gives failure messages names and sizes instead of whole files, for instance "page.html (3) ".
std::string namesIn(const test::Snapshot& files) {
    std::string names;
    for (const auto& [name, bytes] : files) {
        names += name + " (" + std::to_string(bytes.size()) + ") ";
    }
    return names;
}

// Compares the two files record by record at equal offsets, up to the end of the shorter one. A
// partial record at the end, or records that only one file has, are not counted: 2.5 records
// against 3 compares two.
std::size_t changedRecords(const std::vector<std::uint8_t>& before,
                           const std::vector<std::uint8_t>& after) {
    std::size_t changed = 0;
    for (std::size_t at = 0; at + RecordSize <= std::min(before.size(), after.size());
         at += RecordSize) {
        changed += !std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                               before.begin() + static_cast<std::ptrdiff_t>(at + RecordSize),
                               after.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return changed;
}

// One game directory's fault, made the same way in both copies.
struct Fault {
    std::string what;
    // Called once for each copy, so it must do the same both times: random values are drawn before
    // it is built, never inside it.
    std::function<void(const std::filesystem::path&)> make;
    std::vector<std::string> pages; // the page options this fault asks for
    // Limits on the process, not changes to the directory. An empty one leaves the limit of an
    // earlier fault in force.
    std::optional<std::uint64_t> fileSizeLimit, openFileLimit;
};

// Makes a fault that only changes the directory. The page options and limits stay empty until the
// caller sets them.
Fault fault(std::string what, std::function<void(const std::filesystem::path&)> make) {
    Fault f;
    f.what = std::move(what);
    f.make = std::move(make);
    return f;
}

// Faults that need a game file draw from this list. Those that also make sense for a report, which
// may not exist yet, draw from AllNames.
const char* const GameNames[] = {"PLAYER.QM", "SECTOR.QM", "PORT.QM", "warcond.dat"};
const char* const AllNames[] = {"PLAYER.QM",   "SECTOR.QM",    "PORT.QM",
                                "warcond.dat", "rankings.ans", "rankings.txt"};

std::string lower(std::string name) {
    for (auto& c : name) {
        // The cast matters because tolower is undefined for a negative char other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Draws a game file, a name, a size and then the kind of fault, in that order, even where the kind
// uses only some of them. Adding or moving a draw changes the faults that every seed gives. The
// lambdas capture by value because they run after this function has returned.
Fault randomFault(std::mt19937& rng) {
    const auto pick = [&rng](auto& list) {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
    };
    // Gives 0 to n - 1. n must be at least 1, as 0 would wrap to the largest number.
    const auto below = [&rng](std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng);
    };
    const std::string game = pick(GameNames);
    const std::string any = pick(AllNames);
    const std::uint64_t size = below(202202);
    // Draws 0 to 13, where 13 lands in the default case. A new case needs a larger bound here, or
    // it is never drawn.
    switch (below(14)) {
    case 0:
        return fault("no " + game,
                     [game](const auto& dir) { std::filesystem::remove(dir / game); });
    case 1:
        return fault(
            game + " cut to " + std::to_string(size) + " bytes", [game, size](const auto& dir) {
                // An earlier fault may have removed the file or put a directory or FIFO there, and
                // file_size would then throw.
                if (!std::filesystem::is_regular_file(dir / game)) {
                    return;
                }
                const auto whole = std::filesystem::file_size(dir / game);
                // The minimum keeps resize_file from growing a file: a size of 150000 for a file
                // of 20000 bytes leaves it whole.
                std::filesystem::resize_file(dir / game, std::min<std::uint64_t>(size, whole));
            });
    case 2:
        return fault("a directory for " + any, [any](const auto& dir) {
            std::filesystem::remove_all(dir / any);
            std::filesystem::create_directory(dir / any);
        });
    case 3:
        return fault("a read-only " + any, [any](const auto& dir) {
            // A report, or a file an earlier fault removed, may be missing, and setting
            // permissions on a missing file would throw.
            if (!std::filesystem::exists(dir / any)) {
                test::writeBytes(dir / any, {'o', 'l', 'd'});
            }
            std::filesystem::permissions(dir / any, std::filesystem::perms(0444));
        });
    case 4: {
        const std::uint64_t limit = below(30000);
        Fault f = fault("a file-size limit of " + std::to_string(limit), [](const auto&) {});
        f.fileSizeLimit = limit;
        // Half of these worlds also ask for a page, so that the limit is met while writing pages
        // as well as the game's own files.
        if (below(2) == 0) {
            f.pages = {"--html", "page.html"};
        }
        return f;
    }
    case 5:
        return fault("a FIFO for " + game, [game](const auto& dir) {
            // mkfifo fails if the name exists, so the file has to go first.
            std::filesystem::remove(dir / game);
            ::mkfifo((dir / game).c_str(), 0666);
        });
    case 6: {
        Fault f = fault("at most a few open files", [](const auto&) {});
#ifndef QMRANK_SANITIZED_PROGRAM // whose runtime needs descriptors of its own
        // Gives a limit of 4 to 8. The sanitized build skips this draw too, so a second fault
        // after this one can differ there for the same seed.
        f.openFileLimit = 4 + below(5);
#endif
        return f;
    }
    case 7:
        return fault("a directory that cannot be written", [](const auto& dir) {
            // Existing files can still be written as their own modes allow, but no name can be
            // added, removed or renamed.
            std::filesystem::permissions(dir, std::filesystem::perms(0555));
        });
    case 8:
        return fault("a directory that cannot be listed", [](const auto& dir) {
            // The owner keeps write and search but not read: a file opens by its exact name, while
            // looking for a name in other case by listing fails.
            std::filesystem::permissions(dir, std::filesystem::perms(0311));
        });
    case 9:
        return fault(any + " in lower case", [any](const auto& dir) {
            // For a name already in lower case the rename changes nothing. A missing name appears
            // as a three-byte file, so a removed PLAYER.QM comes back as a short player.qm.
            if (std::filesystem::exists(dir / any)) {
                std::filesystem::rename(dir / any, dir / lower(any));
            } else {
                test::writeBytes(dir / lower(any), {'o', 'l', 'd'});
            }
        });
    case 10:
        return fault("old reports", [size](const auto& dir) {
            // One size gives two lengths: 12345 makes 2345 bytes here and 345 in the text report.
            // The upper-case name below makes the run meet a report in other case.
            test::writeBytes(dir / "rankings.ans", std::vector<std::uint8_t>(size % 5000, 'a'));
            test::writeBytes(dir / "RANKINGS.TXT", std::vector<std::uint8_t>(size % 3000, 't'));
        });
    case 11: {
        Fault f = fault("both pages", [](const auto& dir) {
            test::writeBytes(dir / "page.html", {'o', 'l', 'd'});
        });
        // Every name starts with "page.", which withoutPages and pagesOf rely on to tell pages
        // from game files. Only page.html exists beforehand, so one page replaces a file and the
        // others are new.
        f.pages = {"--html",      "page.html",    "--utf8",          "page.txt",      "--ctrl-a",
                   "page.msg",    "--pipe-codes", "page.asc",        "--pcboard",     "page.pcb",
                   "--utf8-ansi", "page.utf8ans", "--html-fragment", "page.frag.html"};
        return f;
    }
    case 12: {
        const char* const odd[] = {"./rankings.txt", ".//rankings.ans", "nodir/page.html",
                                   "SECTOR.QM", "page.d"};
        Fault f = fault("a page at an odd place",
                        [](const auto& dir) { std::filesystem::create_directory(dir / "page.d"); });
        const char* const options[] = {"--html",    "--utf8",      "--ctrl-a",       "--pipe-codes",
                                       "--pcboard", "--utf8-ansi", "--html-fragment"};
        // The braces fix the order of the two draws, option first and then place, so a seed gives
        // the same pair with any compiler.
        f.pages = {pick(options), pick(odd)};
        return f;
    }
    default:
        return fault("rankings.ans a link to " + game, [game](const auto& dir) {
            std::filesystem::remove_all(dir / "rankings.ans");
            // The target is relative, so each copy's link leads to the game file in its own
            // directory.
            std::filesystem::create_symlink(game, dir / "rankings.ans");
        });
    }
}

// Returns void because ASSERT_EQ needs it; a failure here leaves only this function, not the
// calling test.
void giveToNobody(const std::filesystem::path& dir) {
    ASSERT_EQ(::chown(dir.c_str(), Nobody, Nobody), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // lchown changes a link itself. chown would follow it, and would fail where the target is
        // missing.
        ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
    }
}

// Pages are the only files a dry run writes; every other file stays.
test::Snapshot withoutPages(test::Snapshot files) {
    std::erase_if(files, [](const auto& file) { return file.first.starts_with("page."); });
    return files;
}

// Keeps the snapshot's order, so that two results can be compared with ==.
test::Snapshot pagesOf(const test::Snapshot& files) {
    test::Snapshot pages;
    for (const auto& file : files) {
        if (file.first.starts_with("page.")) {
            pages.push_back(file);
        }
    }
    return pages;
}

TEST(DryRunAgainstRun, RandomWorldsWithFaultsOfTheRealFileSystem) {
    const auto nobody = test::unprivilegedRun();
    if (!nobody || ::geteuid() != 0) {
        GTEST_SKIP() << "needs root and setpriv, to give each game to an ordinary user";
    }
    std::map<std::string, std::size_t> statuses;
    for (std::size_t seed = 1; seed <= Worlds; ++seed) {
        // The seed that makes the world also makes its faults, so the world number in a failure is
        // enough to repeat both.
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        const auto world = world::randomWorld(seed);
        std::vector<Fault> faults;
        for (std::size_t k = std::uniform_int_distribution<std::size_t>(0, 2)(rng); k > 0; --k) {
            faults.push_back(randomFault(rng));
        }
        test::ProgramOptions options = *nobody;
        std::string what = "world " + std::to_string(seed) + ":";
        for (const auto& fault : faults) {
            what += " " + fault.what + ";";
            // Page options of two faults add up, so the same option may be given twice; for the
            // limits below, the later fault wins.
            options.arguments.insert(options.arguments.end(), fault.pages.begin(),
                                     fault.pages.end());
            options.fileSizeLimit =
                fault.fileSizeLimit ? fault.fileSizeLimit : options.fileSizeLimit;
            options.openFileLimit =
                fault.openFileLimit ? fault.openFileLimit : options.openFileLimit;
        }
        SCOPED_TRACE(what);
        test::TempDir viewed, real;
        for (const auto* dir : {&viewed, &real}) {
            world.writeTo(dir->path());
            giveToNobody(dir->path());
            for (const auto& fault : faults) {
                fault.make(dir->path());
            }
            // The faults ran as root, so the files, directories and links they made would
            // otherwise belong to root.
            giveToNobody(dir->path());
        }
        // Both copies were made alike, so this one snapshot also stands for the viewed copy before
        // its dry runs.
        const auto before = test::snapshot(real.path());
        const auto ran = test::runQmrankIn(real.path(), options);
        const auto after = test::snapshot(real.path());

        auto dryOptions = options;
        dryOptions.arguments.insert(dryOptions.arguments.begin(), "--dry-run");
        const auto dry = test::runQmrankIn(viewed.path(), dryOptions);
        // Starts from the plain options, without the page arguments, so this run and the JSON one
        // write no pages over those of the first dry run. The limits are carried over so that they
        // meet the same faults.
        auto ansiOptions = *nobody;
        ansiOptions.arguments = {"--dry-run", "--ansi"};
        ansiOptions.fileSizeLimit = options.fileSizeLimit;
        ansiOptions.openFileLimit = options.openFileLimit;
        const auto ansi = test::runQmrankIn(viewed.path(), ansiOptions);
        auto jsonOptions = ansiOptions;
        jsonOptions.arguments = {"--dry-run", "--json"};
        const auto json = test::runQmrankIn(viewed.path(), jsonOptions);
        // Taken after all three dry runs, so a change by any of them shows.
        const auto seen = test::snapshot(viewed.path());
        for (const auto* dir : {&viewed, &real}) {
            std::filesystem::permissions(dir->path(), std::filesystem::perms(0755));
        }

        // Counted before the comparisons, so that a world that fails them is still in the tally.
        ++statuses[std::to_string(ran.status)];
        if (dry.status != ran.status) {
            // Shows only the last line of the dry run's messages. The search starts before the
            // final line end: in "one\ntwo\n" it finds the first one, and "two" is printed. With
            // no earlier line end, npos + 1 is 0 and the whole text is shown.
            ADD_FAILURE() << "the run gave " << ran.status << " " << ran.out << "the dry run gave "
                          << dry.status << " " << dry.out.substr(0, 40) << "\n"
                          << dry.err.substr(dry.err.rfind('\n', dry.err.size() - 3) + 1);
            continue;
        }
        // The name is compared in lower case because a fault may have renamed PLAYER.QM.
        const auto playersBefore = std::find_if(before.begin(), before.end(), [](const auto& f) {
            return lower(f.first) == "player.qm";
        });
        const auto playersAfter = std::find_if(after.begin(), after.end(), [](const auto& f) {
            return lower(f.first) == "player.qm";
        });
        if (ran.status == 0) {
            // A report as spelt, or else the one in other case the run used.
            const auto file = [&after](const std::string& name) {
                std::string found;
                for (const auto& [n, bytes] : after) {
                    // A name spelt exactly replaces one found earlier in other case; a name in
                    // other case is taken only while nothing has been found.
                    if (n == name || (found.empty() && lower(n) == name)) {
                        found = test::textOf(bytes);
                    }
                }
                return found;
            };
            EXPECT_EQ(dry.out, file("rankings.txt"));
            EXPECT_EQ(ansi.out, file("rankings.ans"));
            ASSERT_NE(playersBefore, before.end()) << namesIn(before);
            ASSERT_NE(playersAfter, after.end());
            // The expected count comes from the real run's own files before and after, not from
            // anything the program says.
            const std::string changed =
                "Dry run: " +
                std::to_string(changedRecords(playersBefore->second, playersAfter->second)) +
                " player records would change";
            EXPECT_NE(dry.err.find(changed), std::string::npos) << dry.err;
            const auto document = nlohmann::json::parse(json.out, nullptr, false);
            EXPECT_EQ(document["status"], 0) << json.out << json.err;
            EXPECT_EQ(document["changedRecords"],
                      changedRecords(playersBefore->second, playersAfter->second));
        } else {
            EXPECT_EQ(dry.out, ran.out);
            if (ran.status != 64 && json.status == ran.status) { // pages make the JSON's own
                const auto document = nlohmann::json::parse(json.out, nullptr, false);
                // The message without its CR LF, and where the run stopped.
                EXPECT_EQ(document["message"].get<std::string>() + "\r\n", ran.out)
                    << json.out << json.err;
                // Cuts nine characters from position 21 of the run's message. substr throws if the
                // message is shorter than 21 characters.
                EXPECT_EQ(document["location"].get<std::string>(), ran.out.substr(21, 9));
            }
            if (ran.status != 64) { // a wrong argument is refused before any run
                EXPECT_NE(dry.err.find("the run would stop"), std::string::npos) << dry.err;
            }
        }
        // Compared inside EXPECT_TRUE so that a failure prints names and sizes, not the bytes of
        // whole game files.
        EXPECT_TRUE(withoutPages(seen) == withoutPages(before))
            << "the dry run changed the game: " << namesIn(seen) << "; before " << namesIn(before);
        // Held against the real run's result for failed runs too: pages written before a stop must
        // be there in both.
        EXPECT_TRUE(pagesOf(seen) == pagesOf(after))
            << "pages: dry run " << namesIn(pagesOf(seen)) << "; run " << namesIn(pagesOf(after));
    }
    std::string counts;
    // The statuses are text keys, so they are listed in text order, with "10" before "2".
    for (const auto& [status, count] : statuses) {
        counts += " " + status + ": " + std::to_string(count);
    }
    std::printf("dry run against the run: %zu random worlds; statuses%s\n", Worlds, counts.c_str());
}

} // namespace
} // namespace qm
