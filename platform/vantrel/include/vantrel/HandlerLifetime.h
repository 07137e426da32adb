#pragma once
// Lets an endpoint notice that its handler object is gone. Every interface
// class derives from it (virtually, so that an interface with several bases
// has one), so an interface object held by std::shared_ptr, as every object
// the binding makes is, can be watched through a weak reference; an object
// made otherwise is not watched.
#include <memory>
#include <stdexcept>

namespace vantrel {

class HandlerLifetime : public std::enable_shared_from_this<HandlerLifetime> {
protected:
    HandlerLifetime() noexcept = default;
    HandlerLifetime(const HandlerLifetime&) noexcept = default;
    HandlerLifetime& operator=(const HandlerLifetime&) noexcept = default;
    ~HandlerLifetime() = default;
};

// A share of the handler for the length of one call; throws
// std::runtime_error once a watched handler object is gone.
class HandlerWatch {
public:
    explicit HandlerWatch(HandlerLifetime& handler) noexcept
        : weak_(handler.weak_from_this()),
          watched_(weak_.owner_before(std::weak_ptr<HandlerLifetime>()) ||
                   std::weak_ptr<HandlerLifetime>().owner_before(weak_)) {}

    std::shared_ptr<HandlerLifetime> hold() const {
        std::shared_ptr<HandlerLifetime> keep = weak_.lock();
        if (!keep && watched_) throw std::runtime_error("the handler object is gone");
        return keep;
    }

private:
    std::weak_ptr<HandlerLifetime> weak_;
    bool watched_;
};

}  // namespace vantrel
