// An audit library for the loader (LD_AUDIT) that holds the search for
// libansilove as a hung network /usr would: it makes the file that
// QMRANK_SLOW_LOADER_MARK names, so that the test knows the loader is held,
// then sleeps QMRANK_SLOW_LOADER_SECONDS before the search goes on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

extern "C" {

unsigned la_version(unsigned) {
    return LAV_CURRENT;
}

char* la_objsearch(const char* name, std::uintptr_t*, unsigned) {
    static bool held = false;
    const char* mark = std::getenv("QMRANK_SLOW_LOADER_MARK");
    const char* seconds = std::getenv("QMRANK_SLOW_LOADER_SECONDS");
    if (!held && mark != nullptr && seconds != nullptr && std::strstr(name, "libansilove")) {
        held = true;
        const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (made >= 0) {
            ::close(made);
        }
        timespec left{std::atoi(seconds), 0};
        while (::nanosleep(&left, &left) != 0) {
        }
    }
    return const_cast<char*>(name);
}

} // extern "C"
