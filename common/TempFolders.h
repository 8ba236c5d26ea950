// Private working folders in the temporary folder, named for the process
// that made them ("<prefix><pid>-XXXXXX"), so that the next process can tell
// and remove what a killed one left behind. Qt-free.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace kcommon {

// The process id in a folder name "<prefix><pid>-XXXXXX", or 0 when the name
// is not of that form.
pid_t TempFolderOwner(const char* name, const char* prefix);

// Calls `remove` with the path of every folder in `temp` whose name is of the
// form above and whose process is gone (never this process's own).
void ForEachLeftTempFolder(const std::string& temp, const char* prefix,
                           const std::function<void(const std::string& path)>& remove);

}  // namespace kcommon
