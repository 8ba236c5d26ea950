/*
 * Creates the shared event target before anything else and hands it to each transport's link
 * factory, so the reader threads' callbacks and the object all fire on one target. FeedPacket and
 * FeedPacketLines parse on the caller's thread into that same target. GetTimeZoneBias reads the C
 * library's local time.
 */
#include "Aprsparser.h"

#include <ctime>

#include "CallerCode.h"
#include "Utf8.h"
#include "parser/ParsePacket.h"

namespace talvero {

bool CheckCallerCode(std::string_view bstrName) { return kbus::CheckCallerCode(bstrName); }

// Members are initialised in declaration order, so events_ must stay declared before serial_, agw_
// and aprsIs_; otherwise the link factories would copy an empty pointer.
Aprsparser::Aprsparser()
    : events_(std::make_shared<AprsparserEventTarget>()),
      serial_(NewSerialTncLink(events_)),
      agw_(NewAgwLink(events_)),
      aprsIs_(NewAprsIsLink(events_)) {}

Aprsparser::~Aprsparser() = default;

bool Aprsparser::GetTimeZoneBias(int& pBias) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return false;
    // tm_gmtoff is seconds east of UTC, so the sign flips: at UTC+2 it is 7200, the bias is -120,
    // and local time plus -120 minutes gives UTC.
    pBias = static_cast<int>(-local.tm_gmtoff / 60);
    return true;
}

bool Aprsparser::FeedPacket(std::string_view bstrPacket) {
    // The line buffer holds kMaxLine bytes; the rest of a longer line is cut,
    // never inside a character of a UTF-8 line.
    std::string line(kbus::CutToBytes(bstrPacket, kMaxLine));
    ParsePacket(line, *events_);
    return true;
}

bool Aprsparser::FeedPacketLines(std::string_view bstrLines) {
    while (!bstrLines.empty()) {
        const std::size_t lf = bstrLines.find('\n');
        const std::string_view line = bstrLines.substr(0, lf);
        // A CR before the LF stays in the line passed on, so a lone "\r" line is not empty and is
        // fed.
        if (!line.empty()) FeedPacket(line);
        if (lf == std::string_view::npos) break;
        // For "A\nB", "A" is fed, the rest becomes "B", find gives npos, and "B" is fed before the
        // break.
        bstrLines.remove_prefix(lf + 1);
    }
    return true;
}

}  // namespace talvero
