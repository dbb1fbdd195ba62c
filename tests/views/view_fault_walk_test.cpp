// Every file operation a view makes on the disk, made to fail in turn: the
// dry run with both pages, and the explanations (their JSON is made from the
// same run, so --json makes the same operations). Each ends with the mapped
// code at a documented location of that operation's kind and file, with
// words for it, the game on the disk as it was, and each page the failure
// came before as it was.
#include "host_errors.h"
#include "operation_text.h"
#include "platform/recording_host.h"
#include "replay.h"
#include "run/failure_words.h"
#include "run/sites.h"
#include "site_lookup.h"
#include "test_world.h"
#include "views/dry_run.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using platform::Operation;

const PageRequest Pages = [] {
    PageRequest pages;
    pages.html = "page.html";
    pages.utf8 = "page.txt";
    return pages;
}();

struct ViewCase {
    const char* what;
    PageRequest pages;
};

TEST(ViewFaultWalk, EveryOperationOfEachViewOnTheDisk) {
    const auto clean = test::gameWithLastWeeksPages();
    const ViewCase views[] = {{"the dry run with both pages", Pages}, {"the explanations", {}}};
    std::size_t faulted = 0;
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        platform::MemoryHost referenceDisk;
        referenceDisk.files.insert(clean.begin(), clean.end());
        platform::RecordingHost reference(referenceDisk);
        const DryRun expected = dryRun(reference, false, view.pages);
        ASSERT_EQ(expected.outcome.status, 0);
        const auto& log = reference.log;
        ASSERT_GT(log.size(), 20u);

        for (std::size_t n = 1; n <= log.size(); ++n) {
            const auto& op = log[n - 1];
            const bool transfer = op.kind == Operation::ReadAt || op.kind == Operation::Read;
            for (const int kind : {0, 1, 2}) { // an I/O error, a full disk, a short read
                if (kind == 2 && !transfer) {
                    continue;
                }
                platform::Fault fault{n, kind == 0 ? test::HostIoError : test::HostDiskFull,
                                      std::nullopt};
                if (kind == 2) {
                    fault.shortBytes = 1;
                }
                const int code = kind == 0 ? 162 : 101;
                SCOPED_TRACE("operation " + std::to_string(n) + " of " +
                             std::to_string(log.size()) + ": " + platform::operationText(op) +
                             ", fault " + std::to_string(kind));
                platform::MemoryHost disk;
                disk.files.insert(clean.begin(), clean.end());
                platform::RecordingHost recorder(disk);
                recorder.fault = fault;
                const DryRun got = dryRun(recorder, false, view.pages);
                ++faulted;

                // A view reads on after a short read, as the run does; a
                // file the run never reads is no failure of the run's.
                const bool noFailure =
                    kind == 2 || (op.kind == Operation::ReadAt && !test::readByTheRun(op.file));
                if (noFailure) {
                    EXPECT_EQ(got.outcome.status, 0) << got.outcome.message;
                    EXPECT_EQ(got.text, expected.text);
                    EXPECT_EQ(got.ansi, expected.ansi);
                } else {
                    ASSERT_EQ(got.outcome.status, code) << got.outcome.message;
                    ASSERT_EQ(got.outcome.message.size(), 33u);
                    const std::string location = got.outcome.message.substr(21, 9);
                    const SiteEntry* site = test::siteAt(location);
                    ASSERT_NE(site, nullptr) << location;
                    EXPECT_EQ(site->operation, op.kind) << location;
                    EXPECT_EQ(site->file, test::fileInTable(op.file, Pages)) << location;
                    EXPECT_TRUE(failureWords(got.outcome, Pages)) << location;
                }

                for (const auto& [name, bytes] : clean) {
                    const bool page = name == Pages.html || name == Pages.utf8;
                    const bool replaced =
                        test::replacedBefore(log, name, noFailure ? log.size() + 1 : n);
                    EXPECT_EQ(disk.files[name],
                              page && replaced ? referenceDisk.files[name] : bytes)
                        << name;
                }
                EXPECT_EQ(disk.files.size(), clean.size()) << "a view made a file on the disk";
            }
        }
    }
    std::printf("views' fault walk: %zu faulted views\n", faulted);
}

} // namespace
} // namespace qm
