// Why an open failed, as the system reported it, for the one call that runs
// on this thread: the transports note it, the server adds it to its failure
// reply. A cause is a text and a fixed key in brackets, for example
// "Connection refused [ECONNREFUSED]"; the key does not change with the
// language of the system's texts.
#pragma once

#include <cstring>
#include <string>
#include <utility>

namespace kcommon {

inline std::string& FailureCauseSlot() {
    thread_local std::string cause;
    return cause;
}

// Notes the cause; a later note of the same call replaces it.
inline void NoteFailure(const std::string& text, const char* key) {
    FailureCauseSlot() = text + " [" + key + "]";
}

// Notes a system error number: its text and its name.
inline void NoteErrno(int error) {
    if (error == 0) return;
    const char* name = strerrorname_np(error);
    NoteFailure(std::strerror(error), name ? name : "E?");
}

// The noted cause, empty when none; forgets it.
inline std::string TakeFailure() { return std::exchange(FailureCauseSlot(), std::string()); }

}  // namespace kcommon
