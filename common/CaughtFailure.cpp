/*
 * Writes one stderr line per caught failure, deduplicated by place and kind across all threads.
 * The current exception is rethrown to sort it into a RuntimeError with its number, another
 * std::exception by its demangled type, or an unknown kind.
 */
#include "CaughtFailure.h"

#include <cxxabi.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <typeinfo>

#include "RuntimeError.h"

namespace kcommon {

namespace {

std::mutex gMutex;

std::set<std::string>& Told() {
    static auto* told = new std::set<std::string>();  // kept past exit for late threads
    return *told;
}

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // Falls back to the mangled name when demangling fails.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    std::free(name);
    return text;
}

const char* FileName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void LogCaughtFailure(const char* doing, SourcePlace where) noexcept {
    try {
        std::string kind, description;
        if (std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing the current exception is the only way to find its type from an
                // exception_ptr.
                std::rethrow_exception(current);
            } catch (const RuntimeError& e) {
                kind = "RuntimeError " + std::to_string(e.Number());
                description = e.what();
            } catch (const std::exception& e) {
                kind = TypeName(typeid(e));
                description = kind + ": " + e.what();
            } catch (...) {
                kind = "?";
                description = "an exception of unknown type";
            }
        } else {
            kind = "-";
            description = "no exception";
        }
        const std::string place = std::string(FileName(where.file_name())) + ':' + std::to_string(where.line());
        {
            std::lock_guard<std::mutex> lock(gMutex);
            // The key is place plus kind, for example "Map.cpp:42 RuntimeError 7", so the same
            // place with another error number is still told once.
            if (!Told().insert(place + ' ' + kind).second) return;
        }
        // program_invocation_short_name comes from glibc through errno.h.
        std::fprintf(stderr, "%s: %s failed: %s [%s]\n", program_invocation_short_name, doing,
                     description.c_str(), place.c_str());
        std::fflush(stderr);
    } catch (...) {
        // Out of memory: nothing more can be told.
    }
}

void ForgetCaughtFailures() noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    Told().clear();
}

}  // namespace kcommon
