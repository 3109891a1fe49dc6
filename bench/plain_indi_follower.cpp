// The idle window's yardstick: a plain INDI client that follows the same mount on the same
// server and does nothing with its stream but read it. One command a line on standard
// input: "count" prints the messages read so far; the end of the input ends it.
// Usage: corvalen_plain_indi_follower PORT DEVICE

#include "bench/persistent_indi_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT DEVICE\n", argv[0]);
        return 2;
    }
    PersistentIndiClient client;
    if (!client.open(std::atoi(argv[1]), QString::fromUtf8(argv[2]))) {
        std::printf("no session with the server\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (client.follow_until_readable(STDIN_FILENO)) {
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
        if (std::strcmp(line, "count\n") == 0) {
            std::printf("%ld\n", client.messages_followed());
            std::fflush(stdout);
        }
    }
    std::printf("the server went away\n");
    return 1;
}
