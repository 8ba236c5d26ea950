// The leak check of a program built with AddressSanitizer (or LeakSanitizer
// alone). The servers end through _exit(), which skips the check the
// sanitizer makes at exit; they make it themselves before.
#pragma once

// KESTROVA_ASAN: built with AddressSanitizer; KESTROVA_LEAK_CHECKED: with it
// or with LeakSanitizer alone.
#if defined(__SANITIZE_ADDRESS__)
#define KESTROVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVA_ASAN 1
#endif
#endif
#if defined(KESTROVA_ASAN)
#define KESTROVA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define KESTROVA_LEAK_CHECKED 1
#endif
#endif

namespace kbus {

#ifdef KESTROVA_LEAK_CHECKED
inline constexpr bool kLeakChecked = true;
#else
inline constexpr bool kLeakChecked = false;
#endif

// The exit status of a program that ended well but leaked (LeakSanitizer's
// own at exit).
inline constexpr int kLeakExitCode = 23;

// The exit status to end with instead of `code`: kLeakExitCode when `code`
// is 0 and LeakSanitizer finds memory that nothing points to any more (its
// report is on stderr); `code` otherwise, and always without the sanitizer
// or with its leak detection off (detect_leaks=0).
int ExitCodeAfterLeakCheck(int code);

}  // namespace kbus
