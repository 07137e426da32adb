// The test binary: gtest, or the peer process of the cross-process tests.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "peer.h"
#include "quarnix/actors/SessionFactory.h"
#include "test_support.h"

namespace rt_test {

int runPeer(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "open") == 0)) return 64;
    const bool open = argc == 5;
    if (!open) {
        vantrel::runtime::TransportSettings s;
        s.sendTimeout = 300ms;
        s.readerDepth = 32;
        s.queueCalls = 32;
        vantrel::runtime::setTransportSettings(s);
    }
    auto session = quarnix::actors::SessionFactory::instance().getSession(std::atoi(argv[2]));

    Gate go;
    if (open) go.open();
    Recorder r;
    r.onCall = [&](const Received&) { go.wait(); };
    Endpoint svc = Endpoint::create(session, kModule, argv[3], Side::Service, dispatcherFor(r));
    std::cout << "ready " << svc.actorInfo().actorId << std::endl;

    std::string word;
    std::size_t n = 0;
    if (!(std::cin >> word >> n) || word != "go") return 65;
    go.open();
    r.waitCount(n, 30s);
    std::this_thread::sleep_for(200ms);  // anything beyond n would show now
    const auto got = r.payloads();
    bool inOrder = true;
    for (std::size_t i = 0; i < got.size(); ++i)
        inOrder = inOrder && got[i].compare(0, std::to_string(i).size() + 1, std::to_string(i) + ".") == 0;
    std::cout << "received " << got.size() << (inOrder ? " in order" : " out of order") << std::endl;
    return 0;
}

}  // namespace rt_test

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], rt_test::kPeerFlag) == 0) return rt_test::runPeer(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
