// The sink list of a served object, which the object's release empties for
// good: a reader thread that outlives the object fires into nothing. Qt-free.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "EventSinks.h"

namespace kbus {

template <class Sink>
class DetachableSinks {
public:
    using Cookie = typename talvero::SinkList<Sink>::Cookie;

    // 0 once detached.
    Cookie Advise(std::shared_ptr<Sink> sink) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (detached_ || !sink) return 0;
        const Cookie cookie = list_.Advise(std::move(sink));
        cookies_.push_back(cookie);
        return cookie;
    }

    bool Unadvise(Cookie cookie) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase(cookies_, cookie);
        return list_.Unadvise(cookie);
    }

    void Detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        detached_ = true;
        for (Cookie cookie : cookies_) list_.Unadvise(cookie);
        cookies_.clear();
    }

    std::size_t Count() const { return list_.Count(); }
    const talvero::SinkList<Sink>& List() const { return list_; }

private:
    talvero::SinkList<Sink> list_;
    std::mutex mutex_;
    std::vector<Cookie> cookies_;
    bool detached_ = false;
};

}  // namespace kbus
