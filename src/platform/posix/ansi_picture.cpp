// The renderer is loaded only by a run that asks for a picture: the library
// and the image libraries it needs are many, and a run without --png should
// neither start slower nor fail to start for want of them. A run that asks
// for one loads them on a thread of their own while it works on the game.
#include "platform/renderer.h"

#include "platform/codes.h"

#include <ansilove.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>

namespace qm::platform {

namespace {

using code::FileNotFound;
using code::GeneralFailure;
using code::TooManyOpenFiles;

struct Renderer {
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_ansi) ansi = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
    std::uint8_t failure = 0; // why it cannot be used, if it cannot
};

// Whether the loader's failure was a file it could not open for want of a
// descriptor (the library or one it needs): its message ends with the
// system's words for the error, which errno may keep too.
bool outOfDescriptors(int error, const char* message) {
    const auto says = [message](int code) {
        return message != nullptr && std::strstr(message, std::strerror(code)) != nullptr;
    };
    return error == EMFILE || error == ENFILE || says(EMFILE) || says(ENFILE);
}

// A library that is there but cannot be opened for want of a descriptor is
// told from one that is missing; one without the functions is not the
// renderer.
Renderer load() {
    Renderer found;
    errno = 0;
    void* library = ::dlopen("libansilove.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const int error = errno;
        found.failure = outOfDescriptors(error, ::dlerror()) ? TooManyOpenFiles : FileNotFound;
        return found;
    }
    found.init = reinterpret_cast<decltype(&ansilove_init)>(::dlsym(library, "ansilove_init"));
    found.ansi = reinterpret_cast<decltype(&ansilove_ansi)>(::dlsym(library, "ansilove_ansi"));
    found.clean = reinterpret_cast<decltype(&ansilove_clean)>(::dlsym(library, "ansilove_clean"));
    if (!found.init || !found.ansi || !found.clean) {
        found.failure = GeneralFailure;
    }
    return found;
}

std::future<Renderer>& loading() {
    static std::future<Renderer> pending;
    return pending;
}

struct Rendered {
    std::uint8_t code = 0;
    std::vector<std::byte> png;
};

std::future<Rendered>& rendering() {
    static std::future<Rendered> pending;
    return pending;
}

// Work started on a thread of its own, which starts with every signal
// blocked, so that a break is always taken by the run's own thread, where
// the held-back breaks of a file operation keep it whole. With no thread to
// spare, nothing is started, and the work is done when its result is taken.
template <typename Work> auto besideTheRun(Work work) -> std::future<decltype(work())> {
    std::future<decltype(work())> started;
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        started = std::async(std::launch::async, std::move(work));
    } catch (const std::system_error&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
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

std::uint8_t rendererLoaded() {
    return renderer().failure;
}

void startPicture(std::string ansi) {
    rendering() = besideTheRun([text = std::move(ansi)] {
        Rendered rendered;
        rendered.code = renderPicture(text, rendered.png);
        return rendered;
    });
}

std::uint8_t takePicture(std::string_view ansi, std::vector<std::byte>& png) {
    if (!rendering().valid()) {
        return renderPicture(ansi, png);
    }
    Rendered rendered = rendering().get();
    png = std::move(rendered.png);
    return rendered.code;
}

std::uint8_t renderPicture(std::string_view ansi, std::vector<std::byte>& png) {
    const Renderer* library = &renderer();
    if (library->failure != 0) {
        return library->failure;
    }
    ansilove_ctx context{};
    ansilove_options options{};
    if (library->init(&context, &options) != 0) {
        return GeneralFailure;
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
    std::uint8_t code = 0;
    if (rendered != 0 || context.png.buffer == nullptr || context.png.length <= 0) {
        code = GeneralFailure;
    } else {
        const auto* first = reinterpret_cast<const std::byte*>(context.png.buffer);
        png.assign(first, first + context.png.length);
    }
    context.buffer = static_cast<std::uint8_t*>(MAP_FAILED);
    library->clean(&context);
    return code;
}

} // namespace qm::platform
