// Why an open failed, as the system reported it, for the one call that runs
// on this thread: the transports note it, the server sends it with its
// failure reply as its own value. A cause is a text and a fixed key, for
// example "Connection refused" and "ECONNREFUSED"; the key does not change
// with the language of the system's texts.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "RuntimeError.h"

namespace kcommon {

inline Cause& FailureCauseSlot() {
    thread_local Cause cause;
    return cause;
}

// Notes the cause; a later note of the same call replaces it.
inline void NoteFailure(const std::string& text, const char* key) {
    FailureCauseSlot() = Cause{key, text};
}

// Notes a system error number: its text and its name.
inline void NoteErrno(int error) {
    if (error == 0) return;
    const char* name = strerrorname_np(error);
    NoteFailure(std::strerror(error), name ? name : "E?");
}

// The noted cause, empty when none; forgets it.
inline Cause TakeCause() { return std::exchange(FailureCauseSlot(), Cause()); }

}  // namespace kcommon
