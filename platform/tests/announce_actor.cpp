// quarnix_announce: helper process for cross-process discovery tests.
//
//   quarnix_announce <domain> <module> <isService:0|1> <serviceName> [clientName]
//
// Opens a session on <domain>, announces one actor, prints "ready <actorId>"
// on stdout (flushed) and waits. SIGKILL tests the lease; SIGTERM or SIGINT
// ends it in order (the actor is withdrawn, then "bye" is printed, exit 0).
// It refuses to run without CYCLONEDDS_URI, so that test traffic never leaves
// the loopback configuration.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "quarnix/actors/Session.h"
#include "quarnix/actors/internal/Actors.h"

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr,
                     "usage: %s <domain> <module> <isService:0|1> <serviceName> [clientName]\n",
                     argv[0]);
        return 2;
    }
    const char* uri = std::getenv("CYCLONEDDS_URI");
    if (!uri || !*uri) {
        std::fprintf(stderr, "%s: CYCLONEDDS_URI is not set (use config/cyclonedds-loopback.xml)\n",
                     argv[0]);
        return 2;
    }
    char* end = nullptr;
    long domain = std::strtol(argv[1], &end, 10);
    if (!end || *end != '\0') {
        std::fprintf(stderr, "%s: bad domain '%s'\n", argv[0], argv[1]);
        return 2;
    }
    bool isService = std::strcmp(argv[3], "1") == 0 || std::strcmp(argv[3], "true") == 0;

    // Block the orderly-exit signals before any DDS thread starts, so that
    // they are delivered to sigwait below only.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    try {
        auto session = std::make_unique<quarnix::actors::Session>(static_cast<int>(domain));
        quarnix::actors::ActorConfiguration config(argv[2], isService, static_cast<int>(domain),
                                                   argv[4]);
        auto actor = std::make_unique<quarnix::actors::internal::ActorAnnouncement>(
            *session, config, argc > 5 ? argv[5] : "", isService, std::vector<std::string>{},
            !isService, std::vector<std::string>{});
        std::printf("ready %s\n", actor->actorId().c_str());
        std::fflush(stdout);

        int sig = 0;
        sigwait(&set, &sig);
        actor.reset();
        session.reset();
        std::printf("bye\n");
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
