// Runs the Dire Wolf sound-card modem as an AGW Packet Engine peer without
// a sound card: its audio input is a socket that the test feeds with audio
// made by gen_packets from packet lines, its audio output goes nowhere, and
// its AGW port listens on loopback only (the preload library given to the
// constructor turns its wildcard bind into a loopback bind). What it prints,
// among it every frame it transmits, goes to a log the test can read.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../loopback/Loopback.h"

extern char** environ;

namespace peers {

// The full path of a program found in PATH, or an empty string.
inline std::string FindProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + std::string(name);
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

class Direwolf {
public:
    explicit Direwolf(std::string preloadLibrary) {
        direwolf_ = FindProgram("direwolf");
        genPackets_ = FindProgram("gen_packets");
        if (direwolf_.empty() || genPackets_.empty()) {
            error_ = "direwolf and gen_packets are not installed (scripts/install-deps installs "
                     "the direwolf package)";
            return;
        }
        char dirTemplate[] = "/tmp/kestrova-direwolf-XXXXXX";
        if (!mkdtemp(dirTemplate)) {
            error_ = "no temporary folder";
            return;
        }
        dir_ = dirTemplate;
        port_ = FreePort();
        if (port_ == 0) {
            error_ = "no free loopback port";
            return;
        }
        std::ofstream config(dir_ + "/direwolf.conf");
        config << "ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMYCALL N0CALL\nMODEM 1200\n"
               << "AGWPORT " << port_ << "\nKISSPORT 0\n";
        config.close();

        int audio[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, audio) != 0) {
            error_ = "no socket pair";
            return;
        }
        audio_ = audio[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, audio[1], 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/direwolf.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).rfind("LD_PRELOAD=", 0) != 0) env.emplace_back(*e);
        }
        env.push_back("LD_PRELOAD=" + preloadLibrary);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string configPath = dir_ + "/direwolf.conf";
        std::string configFlag = "-c", colorFlag = "-t", noColor = "0";
        char* argv[] = {direwolf_.data(), configFlag.data(), configPath.data(), colorFlag.data(),
                        noColor.data(), nullptr};
        if (posix_spawn(&pid_, direwolf_.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
            error_ = "direwolf did not start";
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(audio[1]);
        if (pid_ > 0 && !WaitListening(10000)) error_ = "direwolf did not open its AGW port:\n" + Log();
    }

    Direwolf(const Direwolf&) = delete;
    Direwolf& operator=(const Direwolf&) = delete;

    ~Direwolf() {
        Stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    // Ends the audio input, which makes direwolf exit; killed when it lingers.
    void Stop() {
        if (audio_ >= 0) ::close(audio_);
        audio_ = -1;
        if (pid_ <= 0) return;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    // Empty when direwolf runs and listens; otherwise why not.
    const std::string& Error() const { return error_; }
    std::uint16_t AgwPort() const { return port_; }

    // Makes the audio of the packet lines (one frame each) and plays it to
    // direwolf's input, followed by silence.
    bool Play(const std::vector<std::string>& lines) {
        std::string audio;
        for (const auto& line : lines) {
            const std::string text = dir_ + "/packet.txt", wave = dir_ + "/packet.wav";
            std::ofstream(text, std::ios::binary) << line;  // no line end: it would be sent
            std::string outFlag = "-o", out = wave, in = text;
            char* argv[] = {genPackets_.data(), outFlag.data(), out.data(), in.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            pid_t pid;
            int status = 0;
            const bool ran = posix_spawn(&pid, genPackets_.c_str(), &actions, nullptr, argv,
                                         environ) == 0 &&
                             waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                             WEXITSTATUS(status) == 0;
            posix_spawn_file_actions_destroy(&actions);
            if (!ran) return false;
            std::ifstream in2(wave, std::ios::binary);
            std::stringstream bytes;
            bytes << in2.rdbuf();
            audio += bytes.str();
        }
        // Then a second of silence: the receiver sees the channel go quiet,
        // which the transmitter waits for.
        audio.append(44100 * 2, '\0');
        std::string_view rest = audio;
        while (!rest.empty()) {
            const ssize_t n = ::send(audio_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    std::string Log() const {
        std::ifstream in(dir_ + "/direwolf.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool WaitForLog(std::string_view text, int ms) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (Log().find(text) != std::string::npos) return true;
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // A free loopback port below the system's ephemeral range (direwolf takes
    // AGW ports up to 49151 only).
    static std::uint16_t FreePort() {
        std::uint16_t candidate = static_cast<std::uint16_t>(20000 + (::getpid() * 7919) % 12000);
        for (int attempt = 0; attempt < 200; ++attempt) {
            candidate = static_cast<std::uint16_t>(20000 + (candidate - 20000 + 97) % 12000);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = LoopbackAddress(candidate);
            const bool free =
                ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (free) return candidate;
        }
        return 0;
    }

    bool WaitListening(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = LoopbackAddress(port_);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (up) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string direwolf_, genPackets_, dir_, error_;
    std::uint16_t port_ = 0;
    int audio_ = -1;
    pid_t pid_ = -1;
};

}  // namespace peers
