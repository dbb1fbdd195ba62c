// The entry of qmrank-league, the league's keys and its hub.
#include "league/commands.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = qm::platform::commandArguments(argc, argv);
    return qm::league::runLeague(
        {arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()});
}
