#include "Methods.h"

#include <algorithm>

namespace kbus {

namespace {

// Calls that take longer than a few seconds by their nature: a serial open,
// a host name looked up, the blocking connect of OpenServer (up to 20 s), a
// line written to the TNC at its pace.
constexpr int kSerialOpenLimitMs = 10000;
constexpr int kSocketOpenLimitMs = 15000;
constexpr int kServerOpenLimitMs = 30000;

}  // namespace

int MethodLimitMs(MethodRun run, const QVariantList& args) {
    switch (run) {
    case MethodRun::SerialOpen: return kSerialOpenLimitMs;
    case MethodRun::SocketOpen: return kSocketOpenLimitMs;
    case MethodRun::ServerOpen: return kServerOpenLimitMs;
    case MethodRun::SerialWrite: {
        // The TNC takes about 10 ms a byte, the line's end included.
        qsizetype bytes = 1;
        for (const QVariant& arg : args) {
            if (arg.typeId() == QMetaType::QString) bytes += arg.toString().toUtf8().size();
        }
        return kCallLimitMs + int(std::min<qsizetype>(bytes, 100000)) * 10 + 1100;
    }
    case MethodRun::Call:
    case MethodRun::Quick:
    case MethodRun::Feed: break;
    }
    return kCallLimitMs;
}

}  // namespace kbus
