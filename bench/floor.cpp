// The floor of a qmrank run: the same positioned record reads and writes on
// the same files, replayed from a list with no logic at all. Usage:
//   qmrank-floor OPS   (in the game directory; OPS: one record per operation,
//                       a 64-bit word each: bit 63 write, bits 61-62 the file,
//                       the rest the offset)
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t WriteBit = 1ull << 63;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qmrank-floor OPS\n", stderr);
        return 64;
    }
    // The whole list in one read, so that the floor costs only its transfers.
    std::vector<std::uint64_t> ops(20000);
    const int list = ::open(argv[1], O_RDONLY);
    const ssize_t got = list < 0 ? -1 : ::read(list, ops.data(), ops.size() * sizeof ops[0]);
    if (got < 0) {
        std::perror(argv[1]);
        return 1;
    }
    ops.resize(static_cast<std::size_t>(got) / sizeof ops[0]);
    ::close(list);
    const char* names[] = {"PLAYER.QM", "SECTOR.QM", "PORT.QM"};
    int fds[3];
    for (int i = 0; i < 3; ++i) {
        fds[i] = ::open(names[i], O_RDWR);
        if (fds[i] < 0) {
            std::perror(names[i]);
            return 1;
        }
    }
    unsigned char record[202] = {};
    for (const std::uint64_t op : ops) {
        const int fd = fds[(op >> 61) & 3];
        const auto offset = static_cast<off_t>(op & ((1ull << 61) - 1));
        const ssize_t n = (op & WriteBit) != 0 ? ::pwrite(fd, record, sizeof record, offset)
                                               : ::pread(fd, record, sizeof record, offset);
        if (n != static_cast<ssize_t>(sizeof record)) {
            std::perror("transfer");
            return 1;
        }
    }
    for (const int fd : fds) {
        ::close(fd);
    }
    return 0;
}
