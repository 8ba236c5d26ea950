#pragma once
// The real mix of an APRS-IS feed for the feed benchmarks, and a loopback
// APRS-IS server that offers it at a steady rate: positions, positions with
// course/speed/altitude, Mic-E, weather, status texts, objects, bulletins
// from many senders and messages, plus a message to the own call (N0CALL)
// every 10 s whose acknowledgement it times.

#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "peers/loopback/Loopback.h"

namespace feedmix {

inline std::string Call(int station) {
  static const char* const prefixes[] = {"K", "W", "N", "KB", "WA", "VE", "DL", "G"};
  return std::string(prefixes[station % 8]) + std::to_string(station / 8 % 10) +
         char('A' + station / 80 % 26) + char('A' + station / 2080 % 26) +
         char('A' + station / 54080 % 26) + "-" + std::to_string(station % 16);
}

inline std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// DDMM.mmN/DDDMM.mmW from a station number and a round.
inline std::string Position(int station, int round, char symbol) {
  // In hundredths of a minute: 25 to 49 degrees north, 70 to 124 west.
  const int lat = 25 * 6000 + (station * 7919 + round * 31) % (24 * 6000);
  const int lon = 70 * 6000 + (station * 104729 + round * 17) % (54 * 6000);
  auto part = [](int hundredths, std::size_t degreeWidth) {
    std::string d = std::to_string(hundredths / 6000);
    while (d.size() < degreeWidth) d = "0" + d;
    const int rest = hundredths % 6000;
    return d + TwoDigits(rest / 100) + "." + TwoDigits(rest % 100);
  };
  return part(lat, 2) + "N/" + part(lon, 3) + "W" + symbol;
}

// A Mic-E packet: the destination carries the latitude (49 degrees and a few
// minutes, north, west), the information field longitude, course and speed.
inline std::string MicE(int station, int round) {
  const std::string dest = std::string("TY") + char('0' + station % 6) + "S" +
                           char('0' + (station + round) % 10) + "P";
  return Call(station) + ">" + dest + ",TCPIP*,qAC,T2FEED:`dYgoXt>/En route";
}

// Rounds a bulletin's text lasts: 10, or FEED_BULLETIN_ROUNDS (1: a new
// inbox row for every bulletin line).
inline int BulletinRounds() {
  static const int rounds = std::max(1, qEnvironmentVariableIsEmpty("FEED_BULLETIN_ROUNDS")
                                            ? 10
                                            : qEnvironmentVariableIntValue("FEED_BULLETIN_ROUNDS"));
  return rounds;
}

// One packet of the mix for a station; its messages go to the window's own
// call, or (`ownMessages` off) to other stations, as on a real feed. Per 100
// stations: 10 weather, 10 status, 10 objects, 3 bulletins (each sender its
// own, repeated, a new text every BulletinRounds()), 3 messages, 15 Mic-E, 15
// moving, 34 plain positions.
inline std::string Packet(int station, int round, bool ownMessages = true) {
  const std::string call = Call(station);
  const std::string head = call + ">APRS,TCPIP*,qAC,T2FEED:";
  const char symbols[] = {'>', '-', 'k', 'v', '[', '#', 'u', 'j'};
  const int kind = station % 100;
  if (kind < 10)  // weather with position
    return head + "@092345z" + Position(station, round, '_') + "090/005g010t0" +
           TwoDigits(40 + round % 50) + "r000p000P000h50b10150";
  if (kind < 20)  // status
    return head + ">On the air, round " + std::to_string(round);
  if (kind < 30)  // an object of this station
    return head + ";OB" + std::to_string(100000 + station).substr(0, 6) + " *092345z" +
           Position(station, round, '>') + "088/036";
  if (kind < 33)  // a bulletin, sent again and again, its text new every few rounds
    return head + ":BLN" + char('0' + station % 10) + "     :Net tonight, edition " +
           std::to_string(round / BulletinRounds());
  if (kind < 36)  // a message
    return head + (ownMessages ? ":N0CALL   :" : ":N1ABC-7  :") + "Hello number " +
           std::to_string(round) + "{" + std::to_string(station % 1000);
  if (kind < 51) return MicE(station, round);
  if (kind < 66)  // moving: course, speed, altitude
    return head + "=" + Position(station, round, symbols[station % 8]) + "123/045/A=00" +
           std::to_string(1000 + station % 9000) + " mobile";
  // plain positions
  return head + "!" + Position(station, round, symbols[station % 8]) + "PHG5132 home";
}

// A loopback APRS-IS server that offers lines at a steady rate and keeps
// what the client has not read yet in its own queue, so the backlog (its
// queue and the socket's unsent bytes) can be watched. Every 10 s it sends a
// message to the window's call and times its acknowledgement.
class PacedServer {
 public:
  struct Result {
    long lines = 0;
    double offerSeconds = 0;
    std::vector<double> backlogKb;  // every 500 ms
    std::vector<double> ackSeconds;  // per message to the own call; -1: none came
  };

  PacedServer(int rate, int seconds, int stations) : rate_(rate), seconds_(seconds), stations_(stations) {}
  std::uint16_t Port() const { return listener_.Port(); }

  void Start() { thread_ = std::thread([this] { Run(); }); }
  Result Finish() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // Lines the client has taken off the socket so far, and the bytes still
  // waiting (queue and unsent), as last seen by the server.
  long Taken() const { return taken_; }
  double BacklogKb() const { return double(backlog_) / 1024.0; }
  // The slowest acknowledgement so far, counting one still awaited by how
  // long it has waited, in s.
  double WorstAckSoFar() const { return double(worstAckMs_) / 1000.0; }
  // Ends the run early (the client went away).
  void Stop() { stop_ = true; }
  // The run is over: everything offered was taken and acknowledged (or it
  // ended early).
  bool Done() const { return done_; }

  static constexpr int kAckEverySecs = 10;

 private:
  // Where the acknowledgement of message `id` ends in `text`, or npos.
  static std::size_t AckAt(const std::string& text, int id) {
    const std::string want = ":BENCH    :ack" + std::to_string(id);
    for (std::size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) {
      const std::size_t end = at + want.size();
      if (end < text.size() && !std::isdigit(static_cast<unsigned char>(text[end]))) return end;
    }
    return std::string::npos;
  }
  static std::size_t Unsent(int fd) {
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 ? std::size_t(queued) : 0;
  }

  void Run() {
    // A whole program may still be starting.
    peers::Connection c = listener_.Accept(60000);
    if (!c.Valid()) {
      done_ = true;
      return;
    }
    c.Send("# bench-is 1.0\r\n");
    std::string in;
    while (in.find('\n') == std::string::npos && c.ReceiveSome(in, 5000)) {
    }
    c.Send("# logresp N0CALL verified, server BENCH\r\n");
    const int fd = c.Fd();
    std::string pending;
    std::string fromClient;
    // Where each line ends in the stream, to count the lines taken.
    std::deque<std::uint64_t> lineEnds;
    std::uint64_t queued = 0, written = 0;
    auto add = [&](const std::string& line) {
      pending += line;
      queued += line.size();
      lineEnds.push_back(queued);
    };
    const auto start = std::chrono::steady_clock::now();
    auto nextSample = start;
    const long total = long(rate_) * seconds_;
    long offered = 0;
    std::vector<std::chrono::steady_clock::time_point> asked;
    int answered = 0;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const double t = std::chrono::duration<double>(now - start).count();
      const long due = std::min(total, long(t * rate_));
      for (; offered < due; ++offered) {
        add(Packet(int(offered % stations_), int(offered / stations_) + 1, false) + "\r\n");
      }
      if (offered < total && t >= double(asked.size() + 1) * kAckEverySecs) {
        add("BENCH>APRS,TCPIP*::N0CALL   :ping{" + std::to_string(asked.size() + 1) + "\r\n");
        asked.push_back(now);
        result_.ackSeconds.push_back(-1);
      }
      if (offered >= total && result_.offerSeconds == 0) {
        result_.offerSeconds = t;
        add("ENDMARK>APRS,TCPIP*:>end paced\r\n");
      }
      while (!pending.empty()) {
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        pending.erase(0, std::size_t(n));
        written += std::uint64_t(n);
      }
      const std::size_t unsent = Unsent(fd);
      const std::uint64_t read = written - std::min<std::uint64_t>(written, unsent);
      while (!lineEnds.empty() && lineEnds.front() <= read) {
        lineEnds.pop_front();
        ++taken_;
      }
      backlog_ = long(pending.size() + unsent);
      if (now >= nextSample) {
        result_.backlogKb.push_back(double(backlog_) / 1024.0);
        nextSample += std::chrono::milliseconds(500);
      }
      std::string got;
      if (c.ReceiveSome(got, 0)) fromClient += got;
      // Acknowledgements come in the order of the messages.
      for (std::size_t at; answered < int(asked.size()) &&
                           (at = AckAt(fromClient, answered + 1)) != std::string::npos;) {
        result_.ackSeconds[std::size_t(answered)] =
            std::chrono::duration<double>(now - asked[std::size_t(answered)]).count();
        fromClient.erase(0, at + 1);
        ++answered;
      }
      {
        double worst = 0;
        for (double a : result_.ackSeconds) worst = std::max(worst, a);
        if (answered < int(asked.size()))
          worst = std::max(worst, std::chrono::duration<double>(now - asked[std::size_t(answered)]).count());
        worstAckMs_ = long(worst * 1000.0);
      }
      // Done once everything went out and the acknowledgements came (or
      // long after).
      if (offered >= total && pending.empty() && unsent == 0 &&
          (answered == int(asked.size()) || t > seconds_ + 60)) {
        break;
      }
      if (t > seconds_ + 600 || stop_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result_.lines = offered;
    done_ = true;
  }

  int rate_, seconds_, stations_;
  peers::Listener listener_;
  std::thread thread_;
  Result result_;
  std::atomic<long> taken_{0};
  std::atomic<long> backlog_{0};
  std::atomic<long> worstAckMs_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
};

// Seconds from the environment variable `name` (at least `least`), else
// `fallback`.
inline int EnvSeconds(const char* name, int fallback, int least) {
  return qEnvironmentVariableIsEmpty(name) ? fallback : std::max(least, qEnvironmentVariableIntValue(name));
}

// The acknowledgement counters: the slowest, and how many never came.
inline void AckCounters(benchmark::State& state, const std::vector<double>& acks) {
  double worst = 0;
  int missing = 0;
  for (double a : acks) {
    if (a < 0) ++missing;
    worst = std::max(worst, a);
  }
  state.counters["ack_worst_s"] = worst;
  state.counters["acks_missing"] = missing;
  state.counters["acks"] = double(acks.size());
}

// The counters of a long paced run sampled every `sampleSecs` (samples of
// type S with linesPerS, cpuMsPerLine, rssMb and taken): intake and CPU per
// line of the first and the last 5 minutes (a sixth of the run when
// shorter), the largest backlog, resident memory and its growth per million
// lines once every station is known (after the first sample), and the
// acknowledgements. Returns the index after the last sample compared (the
// very last may cover the drain only).
template <class S>
std::size_t FlatnessCounters(benchmark::State& state, const std::vector<S>& s, int sampleSecs,
                             const PacedServer::Result& server) {
  const std::size_t span =
      std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(300 / sampleSecs), s.size() / 6));
  auto mean = [&](std::size_t from, std::size_t to, double S::*field) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += s[i].*field;
    return sum / double(to - from);
  };
  const std::size_t last = s.size() > span + 1 ? s.size() - 1 : s.size();
  const double cpuFirst = mean(0, span, &S::cpuMsPerLine);
  const double cpuLast = mean(last - span, last, &S::cpuMsPerLine);
  double backlog = 0;
  for (double kb : server.backlogKb) backlog = std::max(backlog, kb);
  state.counters["intake_first_lines_per_s"] = mean(0, span, &S::linesPerS);
  state.counters["intake_last_lines_per_s"] = mean(last - span, last, &S::linesPerS);
  state.counters["cpu_ms_per_line_first"] = cpuFirst;
  state.counters["cpu_ms_per_line_last"] = cpuLast;
  state.counters["cpu_growth"] = cpuFirst > 0 ? cpuLast / cpuFirst : 0;
  state.counters["backlog_max_kB"] = backlog;
  state.counters["rss_first_MB"] = s.front().rssMb;
  state.counters["rss_last_MB"] = s[last - 1].rssMb;
  const double millions = double(s[last - 1].taken - s.front().taken) / 1e6;
  state.counters["rss_MB_per_million_lines"] =
      millions > 0 ? (s[last - 1].rssMb - s.front().rssMb) / millions : 0;
  AckCounters(state, server.ackSeconds);
  return last;
}

}  // namespace feedmix
