// For the tests of the Windows build only, never shipped: holds a file open
// as another program may, sharing it for reading alone, until its standard
// input ends. It says "held" once it has the file.
#include <cstdio>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qmrank_hold_file FILE\n", stderr);
        return 64;
    }
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qmrank_hold_file: cannot open %s (%lu)\n", argv[1], ::GetLastError());
        return 2;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char next = 0;
    while (std::fread(&next, 1, 1, stdin) == 1) {
    }
    ::CloseHandle(file);
    return 0;
}
