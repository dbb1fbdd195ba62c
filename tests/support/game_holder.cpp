// A stand-in for the game on another node: holds a file as a DOS emulator
// or a reader would, says "held" on standard output, and lets go when
// standard input ends.
//   game-holder MODE FILE
// MODE: write or read (an open), ofd-record or posix-record (a read lock on
// record 9 through a read-only open), ofd-record-rw or posix-record-rw (a
// write lock on record 9 through an open for writing, as a DOS emulator
// takes it), ofd-past-records (a read lock on record 200, past the end of
// any game file) or posix-far-byte (a read lock on byte 2^62), ofd-run-lock
// or posix-run-lock (the run lock's byte, as the Linux build and the
// Windows build under Wine take it), ofd-run-share (a view's share of it
// and of the view's mark before it, through a read-only open, as a view
// takes it), ofd-run-read or posix-run-read (a read lock on the run lock's
// byte alone, as a program other than qmrank may take it), write-as-qmrank
// (an open for writing by a process that calls itself qmrank and takes no
// run lock), write-as-forger (an open for writing by a process whose name
// holds a terminal's title sequence and a line's end), read-lease or
// write-lease (a lease through a read-only open, as a file server holds one
// for a client's oplock, given back when the kernel asks for it),
// write-mapped (a writable shared mapping, the descriptor closed).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr off_t RecordSize = 202;
constexpr off_t LockedRecord = 9;
constexpr off_t RunLockByte = 0x7FFF'FFFF'FFFF'FFFE;

int fail(const char* what) {
    std::fprintf(stderr, "game-holder: %s: %s\n", what, std::strerror(errno));
    return 2;
}

bool lock(int fd, int command, short type, off_t start, off_t length) {
    struct flock place {};
    place.l_type = type;
    place.l_whence = SEEK_SET;
    place.l_start = start;
    place.l_len = length;
    return ::fcntl(fd, command, &place) == 0;
}

int leased = -1;

// The kernel asks for the lease back with SIGIO: it is given back, the
// file kept open.
extern "C" void giveLeaseBack(int) {
    ::fcntl(leased, F_SETLEASE, F_UNLCK);
}

bool takeLease(int fd, int type) {
    leased = fd;
    struct sigaction action {};
    action.sa_handler = giveLeaseBack;
    action.sa_flags = SA_RESTART; // its wait for standard input goes on
    return ::sigaction(SIGIO, &action, nullptr) == 0 && ::fcntl(fd, F_SETLEASE, type) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: game-holder MODE FILE\n");
        return 64;
    }
    const std::string mode = argv[1];
    // A record is locked through a read-only open (a read lock), so that
    // the lock alone holds the game, not an open for writing.
    const bool readLock = mode == "ofd-record" || mode == "posix-record" ||
                          mode == "ofd-past-records" || mode == "posix-far-byte" ||
                          mode == "posix-whole-file";
    const bool writeLock = mode == "ofd-record-rw" || mode == "posix-record-rw";
    const bool share = mode == "ofd-run-share";
    const bool runRead = mode == "ofd-run-read" || mode == "posix-run-read";
    const bool lease = mode == "read-lease" || mode == "write-lease";
    const int fd = ::open(
        argv[2], mode == "read" || readLock || share || runRead || lease ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        return fail("open");
    }
    bool held = mode == "write" || mode == "read";
    if (mode == "write-as-qmrank") {
        held = ::prctl(PR_SET_NAME, "qmrank", 0, 0, 0) == 0;
    }
    if (mode == "write-as-forger") {
        held = ::prctl(PR_SET_NAME, "\x1b]0;pwn\a\nqmrank: ok", 0, 0, 0) == 0;
    }
    const bool pastRecords = mode == "ofd-past-records";
    if (mode == "posix-whole-file") {
        held = lock(fd, F_SETLK, F_RDLCK, 0, 0); // from the first byte to any end
    } else if (pastRecords || mode == "posix-far-byte") {
        held = lock(fd, pastRecords ? F_OFD_SETLK : F_SETLK, F_RDLCK,
                    pastRecords ? 200 * RecordSize : off_t{1} << 62, 1);
    } else if (readLock || writeLock) {
        held = lock(fd, mode.starts_with("ofd") ? F_OFD_SETLK : F_SETLK,
                    readLock ? F_RDLCK : F_WRLCK, LockedRecord * RecordSize, RecordSize);
    } else if (share) {
        held = lock(fd, F_OFD_SETLK, F_RDLCK, RunLockByte - 1, 2);
    } else if (runRead) {
        held = lock(fd, mode == "ofd-run-read" ? F_OFD_SETLK : F_SETLK, F_RDLCK, RunLockByte, 1);
    } else if (mode == "ofd-run-lock" || mode == "posix-run-lock") {
        held = lock(fd, mode == "ofd-run-lock" ? F_OFD_SETLK : F_SETLK, F_WRLCK, RunLockByte, 1);
    }
    if (lease) {
        held = takeLease(fd, mode == "read-lease" ? F_RDLCK : F_WRLCK);
    }
    if (mode == "write-mapped") {
        void* mapped = ::mmap(nullptr, RecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        held = mapped != MAP_FAILED && ::close(fd) == 0;
    }
    if (!held) {
        return fail(mode.c_str());
    }
    if (::write(STDOUT_FILENO, "held\n", 5) != 5) {
        return fail("write");
    }
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
