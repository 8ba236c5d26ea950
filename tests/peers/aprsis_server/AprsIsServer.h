// A loopback APRS-IS server for tests. Like a real one it greets each client
// with a "#" comment line, reads the login line and answers it with a
// "# logresp" comment, sends periodic keepalive comments, and relays the
// packet lines of logged-in clients to the other clients (with a q
// construct added to the path). Tests inject lines or raw bytes, read what
// clients sent and drop connections. Everything runs on one thread of its
// own; the destructor stops it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "../loopback/Loopback.h"

namespace peers {

// The APRS-IS passcode of a call (SSID ignored).
inline int AprsIsPasscode(std::string_view call) {
    call = call.substr(0, std::min(call.find('-'), call.size()));
    int hash = 0x73e2;
    for (std::size_t i = 0; i < call.size(); i += 2) {
        hash ^= std::toupper(static_cast<unsigned char>(call[i])) << 8;
        if (i + 1 < call.size()) hash ^= std::toupper(static_cast<unsigned char>(call[i + 1]));
    }
    return hash & 0x7fff;
}

class AprsIsServer {
public:
    struct Options {
        std::string name = "KTEST";  // server name in logresp, keepalives and q constructs
        int keepaliveMs = 20000;
    };

    AprsIsServer() : AprsIsServer(Options{}) {}
    explicit AprsIsServer(Options options) : options_(std::move(options)) {
        thread_ = std::thread([this] { Run(); });
    }
    AprsIsServer(const AprsIsServer&) = delete;
    AprsIsServer& operator=(const AprsIsServer&) = delete;
    ~AprsIsServer() { Stop(); }

    std::uint16_t Port() const { return listener_.Port(); }

    static std::string Banner() { return "# ktest-is 1.0"; }

    // Sends a line (CR LF added) to every connected client.
    void Inject(std::string line) { SendRaw(line + "\r\n"); }

    // Sends bytes as they are to every connected client, in one write each.
    void SendRaw(std::string bytes) {
        Post([this, bytes = std::move(bytes)] {
            for (auto& client : clients_) client.connection.Send(bytes);
        });
    }

    // Waits until the server thread has run every command posted before.
    bool Sync(int ms = 5000) {
        auto done = std::make_shared<bool>(false);
        Post([this, done] { Publish([&] { *done = true; }); });
        return WaitFor([&] { return *done; }, ms);
    }

    // From now on a client line equal to `line` is answered to that client
    // with `answer` (CR LF added) at once, in the pass that read the line.
    void AnswerLine(std::string line, std::string answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.emplace_back(std::move(line), std::move(answer) + "\r\n");
    }

    // Closes every client connection, with a reset when `reset` is set.
    void DropClients(bool reset = false) {
        Post([this, reset] {
            for (auto& client : clients_) reset ? client.connection.Reset() : client.connection.Close();
            clients_.clear();
        });
    }

    // Waits until `count` clients have logged in (with a logresp sent).
    bool WaitForLogins(std::size_t count, int ms = 5000) {
        return WaitFor([&] { return logins_.size() >= count; }, ms);
    }

    // Waits until a client line satisfying `match` has arrived.
    bool WaitForReceived(const std::function<bool(const std::string&)>& match, int ms = 5000) {
        return WaitFor([&] { return std::any_of(received_.begin(), received_.end(), match); }, ms);
    }

    // Every line clients sent, login lines included, in arrival order.
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::vector<std::string> Logins() {
        std::lock_guard<std::mutex> lock(mutex_);
        return logins_;
    }
    std::size_t ClientCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return clientCount_;
    }
    // Waits until exactly `count` clients are connected.
    bool WaitForClientCount(std::size_t count, int ms = 5000) {
        return WaitFor([&] { return clientCount_ == count; }, ms);
    }

    void Stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }

private:
    struct Client {
        Connection connection;
        std::string partial;
        std::string call;  // set once logged in
        bool verified = false;
    };

    bool WaitFor(const std::function<bool()>& done, int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), done);
    }

    void Post(std::function<void()> command) {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(std::move(command));
    }

    void Publish(const std::function<void()>& update) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            update();
        }
        changed_.notify_all();
    }

    std::string KeepaliveLine() const {
        char when[64];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(when, sizeof when, "%d %b %Y %H:%M:%S GMT", &utc);
        return Banner() + " " + when + " " + options_.name + " 127.0.0.1:" +
               std::to_string(Port()) + "\r\n";
    }

    void HandleLine(Client& client, const std::string& line) {
        Publish([&] { received_.push_back(line); });
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [match, reply] : answers_)
                if (match == line) answer += reply;
        }
        if (!answer.empty()) client.connection.Send(answer);
        if (client.call.empty()) {
            if (line.rfind("user ", 0) != 0) return;  // real servers wait for a login
            std::string call, pass;
            std::size_t pos = 5;
            const std::size_t end = line.find(' ', pos);
            call = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            const std::size_t passAt = line.find(" pass ");
            if (passAt != std::string::npos) {
                const std::size_t from = passAt + 6;
                pass = line.substr(from, line.find(' ', from) - from);
            }
            client.call = call.empty() ? "?" : call;
            client.verified = !pass.empty() && pass == std::to_string(AprsIsPasscode(call));
            client.connection.Send("# logresp " + client.call +
                                   (client.verified ? " verified" : " unverified") + ", server " +
                                   options_.name + "\r\n");
            Publish([&] { logins_.push_back(line); });
            return;
        }
        if (line.empty() || line[0] == '#' || !client.verified) return;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.find('>') > colon) return;
        const std::string relayed =
            line.substr(0, colon) + ",qAC," + options_.name + line.substr(colon) + "\r\n";
        for (auto& other : clients_) {
            if (&other != &client && !other.call.empty()) other.connection.Send(relayed);
        }
    }

    void Run() {
        auto lastKeepalive = Clock::now();
        while (!stop_) {
            std::deque<std::function<void()>> commands;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands.swap(commands_);
            }
            for (auto& command : commands) command();

            std::vector<pollfd> fds;
            fds.push_back({listener_.Fd(), POLLIN, 0});
            for (auto& client : clients_) fds.push_back({client.connection.Fd(), POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);

            if (fds[0].revents & POLLIN) {
                Connection connection = listener_.Accept(0);
                if (connection.Valid()) {
                    connection.Send(Banner() + "\r\n");
                    clients_.push_back(Client{std::move(connection), {}, {}, false});
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Client& client = clients_[i - 1];
                std::string bytes;
                if (!client.connection.ReceiveSome(bytes, 0)) client.connection.Close();
                client.partial += bytes;
                std::size_t end;
                while ((end = client.partial.find_first_of("\r\n")) != std::string::npos) {
                    const std::string line = client.partial.substr(0, end);
                    client.partial.erase(0, end + 1);
                    if (!line.empty()) HandleLine(client, line);
                }
            }
            clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                          [](const Client& c) { return !c.connection.Valid(); }),
                           clients_.end());
            if (Clock::now() - lastKeepalive >= std::chrono::milliseconds(options_.keepaliveMs)) {
                lastKeepalive = Clock::now();
                const std::string keepalive = KeepaliveLine();
                for (auto& client : clients_) client.connection.Send(keepalive);
            }
            Publish([&] { clientCount_ = clients_.size(); });
        }
        clients_.clear();
        listener_.Close();
    }

    Options options_;
    Listener listener_;
    std::vector<Client> clients_;  // server thread only
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> commands_;
    std::vector<std::string> received_;
    std::vector<std::string> logins_;
    std::vector<std::pair<std::string, std::string>> answers_;
    std::size_t clientCount_ = 0;
    std::thread thread_;
};

}  // namespace peers
