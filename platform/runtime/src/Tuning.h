#pragma once
// The runtime's tuning: every figure chosen by measurement, with its unit
// and what it trades (the table in README.md, "Tuning", says the same with
// the measurements). Included by the units that use them; nothing here is
// a setting of a program's.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "quarnix/actors/internal/Qos.h"

namespace vantrel {
namespace runtime {
namespace detail {
namespace tuning {

// --- the delivery thread's look at its reader (Receiver) -----------------
// An idle delivery thread looks at the reader for up to kSpin before it
// sleeps, so that a call that comes meanwhile costs no thread wake-up: while
// calls come soon after one another (a call came while it looked, or it
// slept less than twice kSpin), until kMissedLooks looks in a row found none.
// Trades a round trip's wake-ups for processor time while calls come.
constexpr auto kSpin = std::chrono::microseconds(150);
constexpr int kMissedLooks = 3;
// At most this many threads of a process look at once, and only while the
// machine's load (looked at every kLoadCheck) is below its processors.
constexpr int kSpinners = 2;
constexpr auto kLoadCheck = std::chrono::milliseconds(500);
// A call found within kStreamGap of a run's end is one of a stream (an
// answer takes longer to come back): the next kStreamSleeps waits sleep, so
// that the stream's calls gather in the reader and are taken in batches.
// Trades a stream's takes one by one against the DDS thread for latency.
constexpr auto kStreamGap = std::chrono::microseconds(10);
constexpr int kStreamSleeps = 16;

// --- flow control (FlowControl) ------------------------------------------
// Calls a sender may be ahead of a receiver at most, whatever the settings
// (readerDepth + queueCalls) allow: a writer keeps its window and an eighth
// for its readers, and DDS gives every writer, at its first write, an index
// of 8 bytes per call it keeps (1.1 MB per endpoint at the settings' 69,632
// calls). A sender held to this window by a slow receiver waits sooner.
constexpr uint64_t kMaxWindow = 6144;
// The sender looks at its matched receivers again at least every window /
// kLookParts calls, so that a receiver that matched meanwhile is at most
// that much more than its window behind (what the writer keeps beyond it).
constexpr uint64_t kLookParts = 8;
// A receiver says its count once it has moved by a quarter of the pair's
// window, kSayEvery calls at most (the senders pace themselves by it), and
// every kStillEvery while its delivery thread is busy.
constexpr uint64_t kSayEvery = 256;
constexpr auto kStillEvery = std::chrono::milliseconds(50);
// A sender keeps within kPace calls of the receiver that has taken most
// among those whose count moved in the last kPaceRecent: unpaced, the
// receiving socket overflows and DDS sends again what it lost.
constexpr uint64_t kPace = 1024;
constexpr auto kPaceRecent = std::chrono::milliseconds(100);

// --- the writers' acknowledgements (Sender) ------------------------------
// The sessions' DDS domains' heartbeat interval (set in their configuration
// by the middleware). A keep-last writer asks its readers to acknowledge
// only with a write that follows a pause of 4/5 of it, or after a whole
// interval without writes: a stream whose calls come further apart than
// that costs an acknowledgement a call.
constexpr auto kHeartbeat = std::chrono::microseconds(quarnix::actors::internal::kHeartbeatIntervalUs);
// After kAckAfterBytes of payload written with no such pause, a send waits
// until kAckPause has passed since the last write, so that what the writer
// keeps unacknowledged stays within about that many bytes (the number of
// calls it keeps is its depth).
constexpr std::size_t kAckAfterBytes = std::size_t(16) << 20;
constexpr auto kAckPause = kHeartbeat * 9 / 10;

}  // namespace tuning
}  // namespace detail
}  // namespace runtime
}  // namespace vantrel
