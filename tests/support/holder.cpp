#include "holder.h"

#include "program.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

Holder::Holder(const std::filesystem::path& file, const std::string& mode,
               std::optional<int> letGoAfterMs) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::string binary = GAME_HOLDER_BINARY, path = file.string();
    std::string after = letGoAfterMs ? std::to_string(*letGoAfterMs) : std::string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        char* argv[] = {binary.data(), const_cast<char*>(mode.c_str()), path.data(),
                        letGoAfterMs ? after.data() : nullptr, nullptr};
        ::execv(argv[0], argv);
        ::_exit(121);
    }
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    char said[5] = {};
    const bool held = ::read(output[0], said, sizeof said) == 5 && std::string(said, 5) == "held\n";
    ::close(output[0]);
    if (!held) {
        throw std::runtime_error("game-holder could not hold " + path + " (" + mode + ")");
    }
}

Holder::~Holder() {
    ::close(input_);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace qm::test
