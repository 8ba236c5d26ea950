#include "LeakCheck.h"

#ifdef KESTROVA_LEAK_CHECKED
#include <QByteArray>
#include <sanitizer/lsan_interface.h>
#include <thread>
#endif

namespace kbus {

#ifdef KESTROVA_LEAK_CHECKED
namespace {

// KESTROVA_TEST_LEAK set (by a test, in the sanitizer build only): a few
// blocks that nothing points to, so that the test sees the check find them.
// They are made on a thread of their own that has ended before the check,
// so that no stale copy of a pointer on a stack or in a register keeps them.
void LeakForTest() {
    if (qgetenv("KESTROVA_TEST_LEAK").isEmpty()) return;
    std::thread([] {
        for (int i = 0; i < 4; ++i) {
            volatile char* block = new char[100];
            block[0] = 1;
        }
    }).join();
}

}  // namespace
#endif

int ExitCodeAfterLeakCheck(int code) {
#ifdef KESTROVA_LEAK_CHECKED
    LeakForTest();
    if (__lsan_do_recoverable_leak_check() != 0 && code == 0) return kLeakExitCode;
#endif
    return code;
}

}  // namespace kbus
