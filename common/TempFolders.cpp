/*
 * Recognises working folders named "<prefix><pid>-XXXXXX" and reports those whose process has
 * ended. Matching names are collected first and handed to the callback only after the directory is
 * closed, so the callback may delete them without disturbing readdir.
 */
#include "TempFolders.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace kcommon {

pid_t TempFolderOwner(const char* name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0) return 0;
    const char* digits = name + n;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    // The first character must be a digit 1 to 9, which rejects the signs, spaces and leading
    // zeros that strtol accepts; "kd1234-a1b2c3" with prefix "kd" gives 1234.
    if (errno != 0 || end == digits || *digits < '1' || *digits > '9' || *end != '-' ||
        std::strlen(end + 1) != 6 || pid > std::numeric_limits<pid_t>::max()) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

void ForEachLeftTempFolder(const std::string& temp, const char* prefix,
                           const std::function<void(const std::string& path)>& remove) {
    DIR* entries = opendir(temp.c_str());
    if (!entries) return;
    std::vector<std::string> left;
    while (const dirent* entry = readdir(entries)) {
        const pid_t owner = TempFolderOwner(entry->d_name, prefix);
        if (owner == 0 || owner == getpid()) continue;
        // Signal 0 only probes; EPERM means the process exists under another user, so only ESRCH
        // counts as gone.
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // still there
        left.push_back(temp + '/' + entry->d_name);
    }
    closedir(entries);
    for (const std::string& path : left) remove(path);
}

}  // namespace kcommon
