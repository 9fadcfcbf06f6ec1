// sqlmonitor_reader: attaches to the SQL trace channel as a monitor and prints every
// message it carries, until interrupted, until --count messages are complete, or until no
// message came for --timeout seconds. --remove deletes the channel's named objects.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/sqlmonitor_reader/SQLMonitorReader.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) {
    interrupted = 1;
}

int Usage() {
    std::fprintf(stderr, "usage: sqlmonitor_reader [--prefix NAME] [--count N] "
                         "[--timeout SECONDS] [--remove]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string prefix = kSQLMonitorDefaultPrefix;
    long count = 0;
    long timeout = 0;
    bool remove = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--remove") {
            remove = true;
        } else if (i + 1 < argc && arg == "--prefix") {
            prefix = argv[++i];
        } else if (i + 1 < argc && arg == "--count") {
            count = std::strtol(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && arg == "--timeout") {
            timeout = std::strtol(argv[++i], nullptr, 10);
        } else {
            return Usage();
        }
    }
    if (remove) {
        TSQLMonitorChannel::Unlink(prefix);
        return 0;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        TSQLMonitorReader reader(prefix);
        std::fprintf(stderr, "attached to %s\n", prefix.c_str());
        long complete = 0;
        long idle = 0; // milliseconds without a chunk
        TSQLMonitorChunk chunk;
        while (interrupted == 0 && (count == 0 || complete < count) &&
               (timeout == 0 || idle < timeout * 1000)) {
            if (!reader.ReadChunk(chunk, std::chrono::milliseconds(200))) {
                idle += 200;
                continue;
            }
            idle = 0;
            // Line ends as the terminal wants them.
            for (char c : chunk.text) {
                if (c != '\r') {
                    std::fputc(c, stdout);
                }
            }
            // A message ends with a chunk shorter than the longest.
            if (chunk.text.size() < SQLMonitorArea::kTextSize) {
                ++complete;
                std::fputc('\n', stdout);
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sqlmonitor_reader: %s\n", e.what());
        return 1;
    }
    return 0;
}
