// The renderer is loaded only by a run that asks for a picture: the library
// and the image libraries it needs are many, and a run without --png should
// neither start slower nor fail to start for want of them. A run that asks
// for one loads them on a thread of their own while it works on the game.
#include "platform/renderer.h"

#include "platform/codes.h"
#include "platform/process.h"

#include <ansilove.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <pthread.h>
#include <sys/mman.h>

namespace qm::platform {

namespace {

using code::FileNotFound;
using code::GeneralFailure;
using code::OutOfMemory;
using code::TooManyOpenFiles;

constexpr char LibraryName[] = "libansilove.so.1";

struct Renderer {
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_ansi) ansi = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
    Result failure; // why it cannot be used, if it cannot
};

// What the loader's words say of its failure, and errno where it kept the
// error (it may not): the library itself not found is a renderer not installed; a file it could not
// open for want of a descriptor (the library or one it needs) is too many
// open files; any other stop on the way (a library it needs that is
// missing, an address space too small to map one) keeps the loader's words,
// with the code of what it met.
Result loaderFailure(int error, const char* message) {
    const std::string said = message != nullptr ? message : "";
    const auto says = [&said](std::string_view words) {
        return said.find(words) != std::string::npos;
    };
    const std::string notFound =
        std::string(": cannot open shared object file: ") + std::strerror(ENOENT);
    if (error == EMFILE || error == ENFILE || says(std::strerror(EMFILE)) ||
        says(std::strerror(ENFILE))) {
        return Result{TooManyOpenFiles};
    }
    if (said == LibraryName + notFound) {
        return Result{FileNotFound};
    }
    // glibc's loader says "out of memory" of its own allocations.
    const bool memory =
        says("failed to map segment") || says("out of memory") || says(std::strerror(ENOMEM));
    return told(Result{says(notFound) ? FileNotFound
                       : memory       ? OutOfMemory
                                      : GeneralFailure},
                said, "");
}

// Some image library's start ends the whole process with exit(1) when it
// gets no memory (it prints its own line first): while the renderer loads,
// such an exit ends the run as memory that ran out. Only an exit on the
// loading thread itself: the run's own end may come while it still loads.
thread_local bool libraryOpening = false;

void onExitWhileLoading() {
    if (libraryOpening && errno == ENOMEM) {
        endOutOfMemory();
    }
}

// A library that is there but cannot be loaded is told from one that is
// missing; one without the functions is not the renderer.
Renderer load() {
    Renderer found;
    static const bool watched = std::atexit(onExitWhileLoading) == 0;
    libraryOpening = watched;
    errno = 0;
    void* library = ::dlopen(LibraryName, RTLD_LAZY | RTLD_LOCAL);
    libraryOpening = false;
    if (library == nullptr) {
        const int error = errno;
        found.failure = loaderFailure(error, ::dlerror());
        return found;
    }
    found.init = reinterpret_cast<decltype(&ansilove_init)>(::dlsym(library, "ansilove_init"));
    found.ansi = reinterpret_cast<decltype(&ansilove_ansi)>(::dlsym(library, "ansilove_ansi"));
    found.clean = reinterpret_cast<decltype(&ansilove_clean)>(::dlsym(library, "ansilove_clean"));
    if (!found.init || !found.ansi || !found.clean) {
        found.failure = Result{GeneralFailure};
    }
    return found;
}

struct Rendered {
    Result result;
    std::vector<std::byte> png;
};

// Kept for the rest of the process, never destroyed: a thread still at work
// as the process ends must not find them gone.
std::future<Renderer>& loading() {
    static auto* pending = new std::future<Renderer>;
    return *pending;
}

std::future<Rendered>& rendering() {
    static auto* pending = new std::future<Rendered>;
    return *pending;
}

template <typename Task> void* runTask(void* task) {
    const std::unique_ptr<Task> owned(static_cast<Task*>(task));
    (*owned)();
    return nullptr;
}

// Work started on a thread of its own, which starts with every signal
// blocked, so that a break is always taken by the run's own thread, where
// the held-back breaks of a file operation keep it whole. The run's thread
// blocks none meanwhile: making a thread waits for a loader at work, and a
// break must end the run promptly even then. The thread ends by itself,
// waited for only through its result. With no thread to spare, nothing is
// started, and the work is done when its result is taken.
template <typename Work> auto besideTheRun(Work work) -> std::future<decltype(work())> {
    using Task = std::packaged_task<decltype(work())()>;
    auto task = std::make_unique<Task>(std::move(work));
    std::future<decltype(work())> started = task->get_future();
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return {};
    }
    sigset_t all;
    sigfillset(&all);
    pthread_t thread;
    const bool made = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                      ::pthread_attr_setsigmask_np(&attributes, &all) == 0 &&
                      ::pthread_create(&thread, &attributes, runTask<Task>, task.get()) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!made) {
        return {};
    }
    task.release(); // the thread's now
    return started;
}

// Loaded once and kept for the rest of the process.
const Renderer& renderer() {
    static const Renderer loaded = loading().valid() ? loading().get() : load();
    return loaded;
}

} // namespace

bool picturesBuilt() {
    return true;
}

void preparePictures() {
    if (!loading().valid()) {
        loading() = besideTheRun(load);
    }
}

Result rendererLoaded() {
    return renderer().failure;
}

void startPicture(std::string ansi) {
    rendering() = besideTheRun([text = std::move(ansi)] {
        Rendered rendered;
        rendered.result = renderPicture(text, rendered.png);
        return rendered;
    });
}

Result takePicture(std::string_view ansi, std::vector<std::byte>& png) {
    if (!rendering().valid()) {
        return renderPicture(ansi, png);
    }
    Rendered rendered = rendering().get();
    png = std::move(rendered.png);
    return rendered.result;
}

Result renderPicture(std::string_view ansi, std::vector<std::byte>& png) {
    const Renderer* library = &renderer();
    if (library->failure.code != 0) {
        return library->failure;
    }
    ansilove_ctx context{};
    ansilove_options options{};
    if (library->init(&context, &options) != 0) {
        return Result{GeneralFailure};
    }
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 8;
    options.columns = 80;
    options.icecolors = false;
    // The text is the library's to read, never to change or unmap: it is
    // given back as "nothing mapped" before the clean-up.
    context.buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(ansi.data()));
    context.length = ansi.size();
    const int rendered = library->ansi(&context, &options);
    Result result;
    if (rendered != 0 || context.png.buffer == nullptr || context.png.length <= 0) {
        // For a picture of this size the image library fails only when it
        // gets no memory: it says so as its own error, or makes no PNG.
        const bool memory = context.error == ANSILOVE_MEMORY_ERROR ||
                            context.error == ANSILOVE_GD_ERROR || rendered == 0;
        result = Result{memory ? OutOfMemory : GeneralFailure};
    } else {
        const auto* first = reinterpret_cast<const std::byte*>(context.png.buffer);
        png.assign(first, first + context.png.length);
    }
    context.buffer = static_cast<std::uint8_t*>(MAP_FAILED);
    library->clean(&context);
    return result;
}

} // namespace qm::platform
