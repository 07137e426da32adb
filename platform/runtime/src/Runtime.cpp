// What the units share (Runtime.h), and the process's transport settings.
// Locks: the settings lock only, around a copy. Any thread.
#include "Runtime.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "quarnix/actors/ServiceName.h"
#include "quarnix/actors/internal/Matched.h"
#include "quarnix/actors/internal/Participant.h"
#include "quarnix/utils/Log.h"

namespace vantrel {
namespace runtime {

namespace {

// Process-wide state is allocated once and never freed, so that threads left
// running at process exit never touch a destroyed object.
std::mutex& settingsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// A positive integer from the environment, or `fallback` (with one fatal
// line for a value that is set but unusable).
long long envSetting(const char* name, long long fallback, long long max) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(v, &end, 10);
    if (errno == 0 && end && *end == '\0' && n > 0 && n <= max) return n;
    detail::logLine(detail::Line::Setting, std::string(name) + "=" + v + " ignored (want 1.." + std::to_string(max) + "); using " +
                     std::to_string(fallback));
    return fallback;
}

TransportSettings& settingsRef() {
    static auto* s = [] {
        auto* t = new TransportSettings;
        t->sendTimeout = std::chrono::milliseconds(
            envSetting("VANTREL_SEND_TIMEOUT_MS", t->sendTimeout.count(), 3600 * 1000));
        t->readerDepth = static_cast<uint32_t>(envSetting("VANTREL_READER_DEPTH", t->readerDepth, INT32_MAX));
        t->queueCalls = static_cast<std::size_t>(
            envSetting("VANTREL_QUEUE_CALLS", static_cast<long long>(t->queueCalls), INT32_MAX));
        return t;
    }();
    return *s;
}

std::string topicName(const std::string& module, bool toService) {
    return "vantrel/" + module + (toService ? "/toService" : "/toClient");
}

}  // namespace

TransportSettings transportSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex());
    return settingsRef();
}

void setTransportSettings(const TransportSettings& s) {
    if (s.sendTimeout.count() <= 0 || s.readerDepth == 0 || s.queueCalls == 0 || s.queueBytes == 0)
        throw std::invalid_argument("vantrel: transport settings must all be positive");
    std::lock_guard<std::mutex> lock(settingsMutex());
    settingsRef() = s;
}

namespace detail {

void logLine(Line kind, const std::string& text) noexcept {
    namespace log = quarnix::utils::log;
    try {
        switch (kind) {
        case Line::CallDropped:
        case Line::Setting:
        case Line::LeftBehind:
            log::warning() << text;
            break;
        case Line::Stopped:
        case Line::Transport:
            log::error() << text;
            break;
        }
    } catch (...) {
    }
}

namespace {
thread_local std::string t_failureNote;
}

void logHandlerFailure(const std::string& context, const char* operation, const char* what) noexcept {
    namespace log = quarnix::utils::log;
    try {
        std::string note;
        note.swap(t_failureNote);
        if (what && std::strcmp(what, kHandlerGone) == 0)
            log::warning() << context + ": dropped a call of " + operation + ": the handler object is gone; " +
                                  "keep a reference to the handler object while its endpoint lives";
        else
            log::error() << context + ": handler of " + operation + " failed" +
                                (what ? std::string(": ") + what : std::string(" with an unknown exception")) +
                                (note.empty() ? std::string() : " (" + note + ")");
    } catch (...) {
    }
}

}  // namespace detail

void noteHandlerFailure(std::string text) noexcept {
    detail::t_failureNote.swap(text);
}

namespace detail {

void ddsFail(const std::string& what, dds_return_t rc) {
    throw std::runtime_error("vantrel: " + what + " failed: " + dds_strretcode(rc));
}

dds_entity_t check(dds_entity_t e, const std::string& what) {
    if (e < 0) ddsFail(what, e);
    return e;
}

dds_entity_t check(dds_entity_t e, const std::string& what, dds_entity_t participant) {
    if (e >= 0) return e;
    const std::string limit = quarnix::actors::detail::limitText(participant, e);
    if (limit.empty()) ddsFail(what, e);
    throw std::runtime_error("vantrel: " + what + " failed: " + limit);
}

void threadFail(const std::string& context, const char* what, const std::system_error& e) {
    throw std::runtime_error(context + ": starting " + what + " failed: " +
                             quarnix::actors::detail::threadLimitText(e.code().value()));
}

void abandonThread(std::thread& t) noexcept {
    if (!t.joinable()) return;
    // Moved into storage that is never freed, so no destructor sees it joinable.
    if (void* p = ::operator new(sizeof(std::thread), std::nothrow)) new (p) std::thread(std::move(t));
}

SamplePtr newSample() {
    // dds_alloc zero-fills.
    auto* p = static_cast<vantrel_wire_Call*>(dds_alloc(sizeof(vantrel_wire_Call)));
    if (!p) throw std::bad_alloc();
    return SamplePtr(p);
}

Names::Names(const std::string& module_, const std::optional<std::string>& serviceName_, Side side_)
    : module(module_),
      serviceName(serviceName_ ? *serviceName_ : std::string()),
      allNames(!serviceName_),
      side(side_),
      inTopic(topicName(module_, side_ == Side::Service)),
      outTopic(topicName(module_, side_ == Side::Client)),
      interfaceName(quarnix::actors::interfaceNameApi(side_ == Side::Service, module_)) {}

std::string Names::context(bool sending) const {
    return "vantrel: " +
           (sending ? quarnix::actors::interfaceNameApi(side == Side::Client, module) : interfaceName) +
           (allNames ? std::string(" (every service name)") : " (service '" + serviceName + "')");
}

std::string Names::notValidText() const {
    return "vantrel: the " + quarnix::actors::serviceClientNameApi(side == Side::Service, module) +
           " endpoint is not valid (invalidated or destroyed)";
}

QosPtr callQos(std::chrono::milliseconds sendTimeout, const std::string& userData, int32_t keepLast) {
    QosPtr q = newQos();
    dds_qset_reliability(q.get(), DDS_RELIABILITY_RELIABLE, DDS_MSECS(sendTimeout.count()));
    if (keepLast > 0) {
        dds_qset_history(q.get(), DDS_HISTORY_KEEP_LAST, keepLast);
    } else {
        dds_qset_history(q.get(), DDS_HISTORY_KEEP_ALL, 0);
    }
    dds_qset_durability(q.get(), DDS_DURABILITY_VOLATILE);
    dds_qset_userdata(q.get(), userData.data(), userData.size());
    return q;
}

std::vector<dds_instance_handle_t> matchedHandles(dds_entity_t entity, bool entityIsWriter) {
    std::vector<dds_instance_handle_t> handles;
    const dds_return_t rc = quarnix::actors::internal::matchedHandles(entity, entityIsWriter, handles);
    if (rc != DDS_RETCODE_OK) ddsFail("reading the matched endpoints", rc);
    return handles;
}

std::string userDataOf(const dds_builtintopic_endpoint_t* ep) {
    void* data = nullptr;
    std::size_t size = 0;
    std::string id;
    if (ep->qos && dds_qget_userdata(ep->qos, &data, &size) && data) id.assign(static_cast<const char*>(data), size);
    dds_free(data);
    return id;
}

std::string ownActorId(const dds_builtintopic_endpoint_t* ep) {
    std::string id = userDataOf(ep);
    if (!quarnix::actors::detail::isActorOf(id, quarnix::actors::detail::sessionIdOf(ep->participant_key))) id.clear();
    return id;
}

std::set<std::string> matchedActorIds(dds_entity_t entity, bool entityIsWriter) {
    const std::vector<dds_instance_handle_t> handles = matchedHandles(entity, entityIsWriter);
    std::set<std::string> ids;
    for (dds_instance_handle_t ih : handles) {
        dds_builtintopic_endpoint_t* ep = entityIsWriter ? dds_get_matched_subscription_data(entity, ih)
                                                         : dds_get_matched_publication_data(entity, ih);
        if (!ep) continue;  // unmatched meanwhile
        const std::string id = ownActorId(ep);
        if (!id.empty()) ids.insert(id);
        dds_builtintopic_free_endpoint(ep);
    }
    return ids;
}

void deleteEntity(dds_entity_t* e, const Names& names) noexcept {
    if (*e > 0) {
        dds_return_t rc = dds_delete(*e);
        if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_ALREADY_DELETED && rc != DDS_RETCODE_BAD_PARAMETER)
            logLine(Line::Transport, names.context() + ": deleting a DDS entity failed: " + dds_strretcode(rc));
    }
    *e = 0;
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel
