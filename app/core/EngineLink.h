#pragma once
// One link to a server object (TNC, APRS-IS, GPS, weather station): holds the
// object and the sink that receives its events.
//
// Every engine call runs a nested event loop, so an event may release the
// object (or a handler may replace it) while a procedure is inside a call on
// it. The holder therefore
//  - writes a status text that belongs before a call before the call, so a
//    connection event handled inside the call has the last word;
//  - tells after every call whether it still holds the object it called
//    (Call() returns false when an event released or replaced it: stop);
//  - keeps a released object alive until the outermost call on it returned,
//    also when the holder itself is destroyed inside that call;
//  - refuses a second connect while one is in progress (BeginConnect);
//  - runs the link's own failure (OnServerLost) when the server of the held
//    object leaves the bus or stops answering, as if the link had failed.
//
//   EngineLink<kbus::Aprsparser, talvero::IAprsparserEvents> aprs(sink, status);
//   auto attempt = aprs.BeginConnect();
//   if (!attempt) return;                      // a connect is running
//   aprs.Create();                             // may throw RuntimeError
//   if (!aprs.Call([&](auto& o) { o.OpenSocket(host, port, code); },
//                  "Connecting to AGW Packet Engine"))
//     return;                                  // an event released it
//
// Proxy is constructed as Proxy(Events* sink, QDBusConnection bus).

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "CaughtFailure.h"
#include "bus/RuntimeError.h"

template <class Proxy, class Events>
class EngineLink {
 public:
  using StatusWriter = std::function<void(const QString&)>;

  // `sink` receives the events of every object this holder creates; it must
  // outlive the holder. `status` writes the link's status text.
  EngineLink(Events* sink, StatusWriter status) : sink_(sink), status_(std::move(status)) {}
  ~EngineLink() {
    calls_->holderAlive = false;
    Release();
  }
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // ---- the held object ----
  bool Holds() const { return object_ != nullptr; }
  explicit operator bool() const { return Holds(); }
  Proxy* get() const { return object_.get(); }
  Proxy* operator->() const { return object_.get(); }
  // Changes whenever an object is created or released.
  quint64 Generation() const { return generation_; }

  // Creates a new object, first releasing (without a Close) any object held.
  // Throws RuntimeError when the object cannot be created.
  void Create() {
    Release();
    std::unique_ptr<Proxy> made = std::make_unique<Proxy>(sink_);
    const quint64 made_at = ++generation_;
    object_ = std::move(made);
    // Runs from the event loop, never after the object went.
    object_->Object().WatchServer([this, made_at, calls = calls_](const kcommon::Cause& cause) {
      if (calls->holderAlive && generation_ == made_at && lost_) lost_(cause);
    });
  }

  // `lost` runs, with the cause, when the server of the held object has left
  // the bus (ended, killed), was found not answering, or gave up the object's
  // event link: the link's own failure, which releases the object.
  void OnServerLost(std::function<void(const kcommon::Cause& cause)> lost) { lost_ = std::move(lost); }

  // Runs one call on the held object. `statusBefore`, when not empty, is
  // written first. True when the holder still holds that object afterwards;
  // false when an event released or replaced it meanwhile (the caller stops;
  // a failure of the call then no longer counts). A failure while the object
  // is still held throws RuntimeError; so does a call with no object.
  template <class F>
  bool Call(F&& call, const QString& statusBefore = QString()) {
    if (!object_) throw RuntimeError(kbus::kEObjectReleased, "The object has been released");
    if (!statusBefore.isEmpty()) SetStatus(statusBefore);
    const quint64 called = generation_;
    Proxy& target = *object_;
    // Shared with the holder, so the call can end after the holder went.
    const std::shared_ptr<Calls> calls = calls_;
    ++calls->depth;
    struct Leave {
      Calls& calls;
      ~Leave() {
        if (--calls.depth == 0) calls.graveyard.clear();
      }
    } leave{*calls};
    try {
      call(target);
    } catch (...) {
      if (calls->holderAlive && generation_ == called) throw;
      // The object was let go meanwhile: the caller stops, and the failure
      // no longer counts.
      kcommon::LogCaughtFailure("an engine call whose link was let go meanwhile");
      return false;
    }
    return calls->holderAlive && generation_ == called;
  }

  // Drops the object at once: no event reaches the sink afterwards. No Close
  // call. Safe inside the object's own events and inside a call on it.
  void Release() noexcept {
    if (!object_) return;
    ++generation_;
    object_->Release();
    if (calls_->depth > 0)
      calls_->graveyard.push_back(std::move(object_));
    else
      object_.reset();
  }

  void SetStatus(const QString& text) {
    if (status_) status_(text);
  }

  // ---- connect guard ----
  class Attempt {
   public:
    Attempt() = default;
    explicit Attempt(bool* flag) : flag_(flag) {
      if (flag_) *flag_ = true;
    }
    Attempt(Attempt&& o) noexcept : flag_(std::exchange(o.flag_, nullptr)) {}
    Attempt& operator=(Attempt&&) = delete;
    ~Attempt() {
      if (flag_) *flag_ = false;
    }
    explicit operator bool() const { return flag_ != nullptr; }

   private:
    bool* flag_ = nullptr;
  };
  // Marks a connect (or disconnect) as running until the returned attempt
  // ends; an empty attempt (false) when one is running already.
  Attempt BeginConnect() { return busy_ ? Attempt() : Attempt(&busy_); }
  bool Connecting() const { return busy_; }
  // True while a call on an object of this holder has not returned.
  bool InCall() const { return calls_->depth > 0; }

  Events* Sink() const { return sink_; }

 private:
  Events* sink_;
  StatusWriter status_;
  std::function<void(const kcommon::Cause&)> lost_;
  std::unique_ptr<Proxy> object_;
  // The calls running on this holder's objects, and the objects released
  // during them.
  struct Calls {
    int depth = 0;
    std::vector<std::unique_ptr<Proxy>> graveyard;
    bool holderAlive = true;
  };
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  quint64 generation_ = 0;
  bool busy_ = false;
};
