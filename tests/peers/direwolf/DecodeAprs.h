// Decodes packet lines with Dire Wolf's decode_aprs (a decoder we did not
// write): the lines go to its standard input, and its report of each line,
// without colour codes, comes back keyed by the line.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Direwolf.h"

namespace peers {

class DecodeAprs {
public:
    // Empty when decode_aprs is installed; otherwise why it cannot run.
    static std::string Missing() {
        return FindProgram("decode_aprs").empty()
                   ? "decode_aprs is not installed (scripts/install-deps installs direwolf)"
                   : std::string();
    }

    // The text decode_aprs prints for each line (the lines after its echo of
    // the line), one entry per distinct input line. Empty on failure.
    static std::map<std::string, std::string> Decode(const std::vector<std::string>& lines) {
        std::map<std::string, std::string> out;
        const std::string program = FindProgram("decode_aprs");
        if (program.empty()) return out;
        char dirTemplate[] = "/tmp/kestrova-decode-XXXXXX";
        if (!mkdtemp(dirTemplate)) return out;
        const std::string dir = dirTemplate, in = dir + "/in.txt", result = dir + "/out.txt";
        {
            std::ofstream file(in, std::ios::binary);
            for (const auto& line : lines) file << line << '\n';
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, result.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string name = "decode_aprs";
        char* argv[] = {name.data(), nullptr};
        pid_t pid;
        int status = 0;
        const bool ran = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0 &&
                         waitpid(pid, &status, 0) == pid;
        posix_spawn_file_actions_destroy(&actions);
        std::stringstream text;
        if (ran) text << std::ifstream(result, std::ios::binary).rdbuf();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        if (!ran) return out;

        std::string current;
        std::string line;
        while (std::getline(text, line)) {
            line = StripColour(line);
            bool echo = false;
            for (const auto& l : lines) echo = echo || l == line;
            if (echo) {
                current = line;
                out[current];
            } else if (!current.empty() && !line.empty()) {
                out[current] += line + "\n";
            }
        }
        return out;
    }

private:
    static std::string StripColour(const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
                i += 2;
                while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
                continue;
            }
            if (s[i] != '\r') out += s[i];
        }
        return out;
    }
};

}  // namespace peers
