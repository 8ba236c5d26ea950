#pragma once
// An X display of the benchmark's own (Xvfb with a window manager), and a
// probe of how long X events wait for a program's window thread: it sends
// the window manager's ping (_NET_WM_PING) to one of the program's windows
// every 10 ms and times the answers, which the program's window thread gives
// when it gets to the event, as it would get to a key or a click.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <poll.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xping {

inline xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// The 32-bit values of a property of `window`.
inline std::vector<std::uint32_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
  std::vector<std::uint32_t> values;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  if (r && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    values.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return values;
}

inline xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Xvfb on a free display, with openbox managing its windows. Both end with
// this object (or with the benchmark's process).
class Display {
 public:
  ~Display() { Stop(); }

  // Starts both; false (and `error` says why) when either is missing.
  bool Start(QString& error) {
    server_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(10000)) {
      error = QStringLiteral("Xvfb did not start");
      return false;
    }
    QByteArray printed;
    for (int i = 0; i < 100 && !printed.contains('\n'); ++i) {
      server_.waitForReadyRead(100);
      printed += server_.readAllStandardOutput();
    }
    if (!printed.contains('\n')) {
      error = QStringLiteral("Xvfb named no display");
      return false;
    }
    name_ = QStringLiteral(":") + QString::fromLatin1(printed.trimmed());
    wm_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    wm_.setProcessEnvironment(env);
    wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!wm_.waitForStarted(10000)) {
      error = QStringLiteral("openbox did not start");
      return false;
    }
    // The window manager is up once it names its check window on the root.
    xcb_connection_t* c = xcb_connect(name_.toLatin1().constData(), nullptr);
    bool up = false;
    if (!xcb_connection_has_error(c)) {
      const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
      for (int i = 0; i < 100 && !up; ++i) {
        up = !Property(c, Root(c), check).empty();
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    xcb_disconnect(c);
    if (!up) error = QStringLiteral("openbox did not take the display");
    return up;
  }
  QString Name() const { return name_; }

  void Stop() {
    for (QProcess* p : {&wm_, &server_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished();
      }
    }
  }

 private:
  QProcess server_, wm_;
  QString name_;
};

// Pings a window of process `pid` on `display` every 10 ms from a thread of
// its own and keeps each answer's wait.
class Probe {
 public:
  ~Probe() { Stop(); }

  // Waits (up to `ms`) for a window of `pid` and starts pinging it.
  bool Start(const QString& display, long pid, int ms) {
    c_ = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c_)) return false;
    protocols_ = Atom(c_, "WM_PROTOCOLS");
    ping_ = Atom(c_, "_NET_WM_PING");
    const xcb_atom_t clients = Atom(c_, "_NET_CLIENT_LIST"), wmPid = Atom(c_, "_NET_WM_PID");
    const xcb_window_t root = Root(c_);
    for (int waited = 0; waited < ms && !window_; waited += 100) {
      for (std::uint32_t w : Property(c_, root, clients)) {
        const std::vector<std::uint32_t> p = Property(c_, w, wmPid);
        if (!p.empty() && long(p[0]) == pid) window_ = w;
      }
      if (!window_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!window_) return false;
    // The answer goes to the root window for whoever listens to it.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
  }

  // Waits noted since the last call, in ms; a ping still unanswered after
  // 1 s counts with its wait so far.
  std::vector<double> TakeWaitsMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> out;
    out.swap(waits_);
    return out;
  }
  long Unanswered() const { return unanswered_; }

 private:
  using Clock = std::chrono::steady_clock;

  void Run() {
    std::map<std::uint32_t, Clock::time_point> sent;
    std::uint32_t stamp = 0;
    auto next = Clock::now();
    const int fd = xcb_get_file_descriptor(c_);
    while (!stop_) {
      const auto now = Clock::now();
      if (now >= next) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window_;
        e.type = protocols_;
        e.data.data32[0] = ping_;
        e.data.data32[1] = ++stamp;
        e.data.data32[2] = window_;
        xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
        sent[stamp] = now;
        next += std::chrono::milliseconds(10);
      }
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
        if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          const auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
          const auto it = m->data.data32[0] == ping_ ? sent.find(m->data.data32[1]) : sent.end();
          if (it != sent.end()) {
            Note(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
            sent.erase(it);
          }
        }
        std::free(ev);
      }
      // Pings unanswered for a second count as waits of that long (and
      // longer ones are not waited for).
      const auto late = Clock::now() - std::chrono::seconds(1);
      for (auto it = sent.begin(); it != sent.end() && it->second < late;) {
        Note(1000.0);
        ++unanswered_;
        it = sent.erase(it);
      }
      if (xcb_connection_has_error(c_)) break;
      pollfd p{fd, POLLIN, 0};
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      ::poll(&p, 1, int(std::clamp<long long>(wait, 0, 10)));
    }
  }
  void Note(double ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back(ms);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> unanswered_{0};
  std::mutex mutex_;
  std::vector<double> waits_;
};

// The `p` quantile of `values` (0 when empty).
inline double Quantile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

}  // namespace xping
