// The game on another node as a Windows program, for the tests of a game in
// use under Wine: holds a file, says "held" on standard output, and lets go
// when standard input ends.
//   game-holder.exe write|read|lock FILE
// write and read are opens that let others read and write; lock is an
// exclusive LockFileEx on record 9 through an open for reading, so that the
// lock alone holds the game.
#include <cstdio>
#include <string>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: game-holder MODE FILE\n");
        return 64;
    }
    const std::string mode = argv[1];
    const DWORD access = mode == "write" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const HANDLE file =
        ::CreateFileA(argv[2], access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "game-holder: cannot open %s: %lu\n", argv[2], ::GetLastError());
        return 2;
    }
    if (mode == "lock") {
        OVERLAPPED place = {};
        place.Offset = 9 * 202;
        if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 202, 0,
                          &place)) {
            std::fprintf(stderr, "game-holder: cannot lock: %lu\n", ::GetLastError());
            return 2;
        }
    }
    DWORD written = 0;
    if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr) ||
        written != 5) {
        return 2;
    }
    char input;
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &input, 1, &read, nullptr) && read > 0) {
    }
    ::CloseHandle(file);
    return 0;
}
