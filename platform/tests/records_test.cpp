// ActorConfiguration, ActorInfo ordering, the printers, CallbackInfo::current
// and its scope, the fatal logger and the type properties.
#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "quarnix/actors/ActorInfo.h"
#include "quarnix/actors/CallbackInfo.h"
#include "quarnix/actors/TypeProps.h"
#include "quarnix/actors/internal/Actors.h"
#include "quarnix/utils/ContainerPrinter.h"
#include "quarnix/utils/Log.h"
#include "quarnix_intern.h"
#include "test_util.h"

using namespace quarnix::actors;

namespace {

ActorInfo makeInfo(const std::string& id, int domain, const std::string& module, bool isService,
                   const std::string& serviceName) {
    ActorInfo a{};
    a.actorId = id;
    a.config = ActorConfiguration(module, isService, domain, serviceName);
    return a;
}

template <class T>
std::string text(const T& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

TEST(ActorConfiguration, Constructors) {
    ActorConfiguration d;
    EXPECT_EQ(d.module, "");
    EXPECT_FALSE(d.isService);
    EXPECT_EQ(d.domain, 0);
    EXPECT_EQ(d.serviceName, "");

    ActorConfiguration c("M_Device", true, 7, "dev1");
    EXPECT_EQ(c.module, "M_Device");
    EXPECT_TRUE(c.isService);
    EXPECT_EQ(c.domain, 7);
    EXPECT_EQ(c.serviceName, "dev1");

    // Stored unchecked.
    ActorConfiguration odd(std::string("a\0b", 3), false, -5, "");
    EXPECT_EQ(odd.module.size(), 3u);
    EXPECT_EQ(odd.domain, -5);

    ActorInfo info{};
    info.config = c;
    info.actorId = "x";
    ActorConfiguration fromInfo(info);
    EXPECT_EQ(fromInfo.module, "M_Device");
    EXPECT_TRUE(fromInfo.isService);
    EXPECT_EQ(fromInfo.domain, 7);
    EXPECT_EQ(fromInfo.serviceName, "dev1");
}

TEST(ActorInfo, ValueInitialised) {
    ActorInfo a{};
    EXPECT_EQ(a.processId, 0);
    EXPECT_FALSE(a.isReading);
    EXPECT_FALSE(a.isWriting);
    EXPECT_TRUE(a.openReaders.empty());
    EXPECT_EQ(a.config.domain, 0);
}

TEST(ActorInfo, OrderingIsActorIdThenDomainModuleIsServiceServiceName) {
    EXPECT_TRUE(makeInfo("a", 9, "Z", true, "z") < makeInfo("b", 0, "A", false, "a"));
    EXPECT_TRUE(makeInfo("a", 1, "Z", true, "z") < makeInfo("a", 2, "A", false, "a"));
    EXPECT_TRUE(makeInfo("a", 1, "A", true, "z") < makeInfo("a", 1, "B", false, "a"));
    EXPECT_TRUE(makeInfo("a", 1, "A", false, "z") < makeInfo("a", 1, "A", true, "a"));
    EXPECT_TRUE(makeInfo("a", 1, "A", true, "a") < makeInfo("a", 1, "A", true, "b"));
    // Irreflexive; fields outside the key do not count.
    ActorInfo x = makeInfo("a", 1, "A", true, "a");
    ActorInfo y = x;
    y.processId = 42;
    y.clientName = "other";
    EXPECT_FALSE(x < x);
    EXPECT_FALSE(x < y);
    EXPECT_FALSE(y < x);
    // Order-equivalent duplicates keep the first in a set.
    std::set<ActorInfo> s{x, y, makeInfo("0", 0, "", false, "")};
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.begin()->actorId, "0");
    EXPECT_EQ(std::next(s.begin())->processId, 0);
}

TEST(Printers, ActorInfoRecordText) {
    ActorInfo a{};
    a.config = ActorConfiguration("M_Device", true, 0, "dev1");
    a.actorId = "abc-1";
    a.processId = -3;
    a.hostName = "host";
    a.procName = "python3.13";
    a.isReading = false;
    a.openReaders = {"a", "b"};
    a.isWriting = false;
    a.clientName = "my client";
    EXPECT_EQ(text(a),
              "[config: [module: M_Device, isService: 1, domain: 0, serviceName: dev1], actorId: abc-1, "
              "processId: -3, hostName: host, procName: python3.13, isReading: 0, openReaders: [a, b], "
              "isWriting: 0, openWriters: [], clientName: my client]");
    EXPECT_EQ(text(ActorInfo{}),
              "[config: [module: , isService: 0, domain: 0, serviceName: ], actorId: , processId: 0, "
              "hostName: , procName: , isReading: 0, openReaders: [], isWriting: 0, openWriters: [], "
              "clientName: ]");
}

TEST(Printers, StringsAreRaw) {
    ActorInfo a{};
    a.actorId = std::string("q\"\xff\n", 4);
    a.openWriters = {"x y", ""};
    std::string t = text(a);
    EXPECT_NE(t.find(std::string("actorId: q\"\xff\n, ", 15)), std::string::npos);
    EXPECT_NE(t.find("openWriters: [x y, ]"), std::string::npos);
}

TEST(Printers, CallbackInfoRecordText) {
    CallbackInfo c{};
    EXPECT_EQ(text(c),
              "[serviceName: , sendingActor: , operationName: , isFromClient: 0, isFromService: 0, "
              "isToClient: 0, isToService: 0, clientName: , timestampInMsSinceEpoch: 0]");
    c.serviceName = "dev1";
    c.sendingActor = "abc-2";
    c.operationName = "CmdEnableDevice";
    c.isFromClient = true;
    c.isToService = true;
    c.clientName = "gui";
    c.timestampInMsSinceEpoch = -9223372036854775807LL - 1;
    EXPECT_EQ(text(c),
              "[serviceName: dev1, sendingActor: abc-2, operationName: CmdEnableDevice, isFromClient: 1, "
              "isFromService: 0, isToClient: 0, isToService: 1, clientName: gui, "
              "timestampInMsSinceEpoch: -9223372036854775808]");
}

TEST(Printers, BooleansAreDigitsEvenWithBoolalpha) {
    CallbackInfo c{};
    c.isFromService = true;
    std::ostringstream os;
    os << std::boolalpha << c;
    EXPECT_NE(os.str().find("isFromService: 1"), std::string::npos);
}

TEST(Printers, ContainerPrinter) {
    using quarnix::utils::container::operator<<;
    std::ostringstream os;
    os << std::vector<double>{1.5, 2, 1000000.0, 0.1, 123456789.0} << std::vector<bool>{true, false}
       << std::vector<unsigned char>{65, 66} << std::vector<std::vector<double>>{{1, 2}, {}}
       << std::vector<int>{};
    EXPECT_EQ(os.str(), "[1.5, 2, 1e+06, 0.1, 1.23457e+08][1, 0][A, B][[1, 2], []][]");
}

TEST(CallbackInfo, CurrentOutsideACallIsValueInitialised) {
    CallbackInfo c = CallbackInfo::current();
    EXPECT_EQ(c.serviceName, "");
    EXPECT_EQ(c.sendingActor, "");
    EXPECT_EQ(c.operationName, "");
    EXPECT_FALSE(c.isFromClient || c.isFromService || c.isToClient || c.isToService);
    EXPECT_EQ(c.clientName, "");
    EXPECT_EQ(c.timestampInMsSinceEpoch, 0);
}

TEST(CallbackInfo, ScopeSetsNestsAndRestores) {
    CallbackInfo outer{};
    outer.operationName = "Outer";
    outer.timestampInMsSinceEpoch = 1;
    {
        internal::CallbackScope s1(outer);
        EXPECT_EQ(CallbackInfo::current().operationName, "Outer");
        {
            CallbackInfo inner{};
            inner.operationName = "Inner";
            internal::CallbackScope s2(inner);
            inner.operationName = "changed after the scope began";
            EXPECT_EQ(CallbackInfo::current().operationName, "Inner");

            // Per thread: another thread sees nothing.
            std::string seen = "unset";
            std::thread([&] { seen = CallbackInfo::current().operationName; }).join();
            EXPECT_EQ(seen, "");
        }
        EXPECT_EQ(CallbackInfo::current().operationName, "Outer");
        // current() is a snapshot.
        CallbackInfo snap = CallbackInfo::current();
        snap.operationName = "x";
        EXPECT_EQ(CallbackInfo::current().operationName, "Outer");
    }
    EXPECT_EQ(CallbackInfo::current().operationName, "");
    EXPECT_EQ(internal::msSinceEpoch(DDS_SECS(2) + DDS_MSECS(5) + 999999), 2005);
}


TEST(FatalLogger, OneLineAndNoAbort) {
    std::string out = quarnix_test::captureStderr([] {
        quarnix::utils::log::fatal() << "no such enum";
        quarnix::utils::log::fatal() << std::string("two ") << "parts";
        quarnix::utils::log::fatal() << "multi\nline";
    });
    EXPECT_EQ(out, "FATAL quarnix: no such enum\nFATAL quarnix: two parts\nFATAL quarnix: multi line\n");
}

TEST(FatalLogger, EachLevelHasItsMark) {
    std::string out = quarnix_test::captureStderr([] {
        quarnix::utils::log::error() << "an error";
        quarnix::utils::log::warning() << "a\nwarning";
        quarnix::utils::log::LineBuilder moved = quarnix::utils::log::warning();
        quarnix::utils::log::LineBuilder(std::move(moved)) << "moved";
    });
    EXPECT_EQ(out, "ERROR quarnix: an error\nWARNING quarnix: a warning\nWARNING quarnix: moved\n");
}

TEST(FatalLogger, MovedFromBuilderWritesNothing) {
    std::string out = quarnix_test::captureStderr([] {
        quarnix::utils::log::LineBuilder a = quarnix::utils::log::fatal();
        a << "moved";
        quarnix::utils::log::LineBuilder b(std::move(a));
        b << " once";
    });
    EXPECT_EQ(out, "FATAL quarnix: moved once\n");
}

TEST(FatalLogger, LinesStayWholeAcrossThreads) {
    const int threads = 8, lines = 200;
    std::string out = quarnix_test::captureStderr([&] {
        std::vector<std::thread> ts;
        for (int t = 0; t < threads; ++t)
            ts.emplace_back([t] {
                for (int i = 0; i < lines; ++i)
                    quarnix::utils::log::fatal() << "thread " + std::to_string(t) + " line " +
                                                        std::to_string(i) + " " + std::string(100, 'x');
            });
        for (auto& th : ts) th.join();
    });
    std::istringstream is(out);
    std::string line;
    int count = 0;
    while (std::getline(is, line)) {
        ++count;
        ASSERT_EQ(line.rfind("FATAL quarnix: thread ", 0), 0u) << line;
        ASSERT_EQ(line.substr(line.size() - 101), " " + std::string(100, 'x')) << line;
    }
    EXPECT_EQ(count, threads * lines);
}

TEST(TypeProps, BuiltFromTheDescriptors) {
    using namespace org::eclipse::cyclonedds::core::cdr;
    const type_props& p = get_type_props<quarnix_intern::Process>();
    EXPECT_EQ(&p, &get_type_props<quarnix_intern::Process>());  // built once
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.type_name, "quarnix_intern::Process");
    EXPECT_EQ(p.size, sizeof(quarnix_intern_Process));
    EXPECT_EQ(p.align, alignof(quarnix_intern_Process));
    ASSERT_EQ(p.members.size(), 3u);
    EXPECT_EQ(p.members[0].name, "hostName");
    EXPECT_TRUE(p.members[0].is_key);
    EXPECT_EQ(p.members[1].name, "processId");
    EXPECT_EQ(p.members[1].offset, offsetof(quarnix_intern_Process, processId));
    EXPECT_TRUE(p.members[1].is_key);
    EXPECT_EQ(p.members[2].name, "procName");
    EXPECT_FALSE(p.members[2].is_key);
    EXPECT_EQ(p.keys, (std::vector<std::string>{"hostName", "processId"}));

    const type_props& s = get_type_props<quarnix_intern::Session>();
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.keys, std::vector<std::string>{"sessionId"});
    ASSERT_EQ(s.members.size(), 5u);
    EXPECT_EQ(s.members[4].name, "isMonitor");
    EXPECT_EQ(s.members[4].offset, offsetof(quarnix_intern_Session, isMonitor));

    const type_props& a = get_type_props<quarnix_intern::ActorInfo>();
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.type_name, "quarnix_intern::ActorInfo");
    EXPECT_EQ(a.keys, std::vector<std::string>{"actorId"});
    std::vector<std::string> names;
    for (const auto& m : a.members) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"actorId", "config", "processId", "hostName", "procName",
                                               "isReading", "openReaders", "isWriting", "openWriters",
                                               "clientName", "sessionId"}));
    EXPECT_EQ(a.members[6].offset, offsetof(quarnix_intern_ActorInfo, openReaders));
    EXPECT_EQ(a.members[6].op_type, static_cast<uint32_t>(DDS_OP_TYPE_SEQ));
    EXPECT_EQ(a.members[10].offset, offsetof(quarnix_intern_ActorInfo, sessionId));
    // The static initialisers of the header ran and refer to the same lists.
    EXPECT_EQ(&quarnix_type_props_init_1, &p);
    EXPECT_EQ(&quarnix_type_props_init_2, &s);
    EXPECT_EQ(&quarnix_type_props_init_3, &a);
}
