// A client for the bus tests that the test kills while it streams lines
// into an engine object. Prints the object's path and server, then
// "streaming" after its first line, and feeds lines until it is killed.
#include <QCoreApplication>
#include <cstdio>

#include "Proxies.h"

namespace {

struct Counter : talvero::IAprsparserEvents {
    long events = 0;
    void ReportRawData(talvero::Text) override { ++events; }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Counter counter;
    try {
        kbus::Aprsparser engine(&counter);
        std::printf("%s %s\n", qPrintable(engine.Object().Path()),
                    qPrintable(engine.Object().Server()));
        std::fflush(stdout);
        for (long n = 0;; ++n) {
            engine.FeedPacket(QStringLiteral("N0CALL>APRS:>streaming %1").arg(n));
            if (n == 0) {
                std::printf("streaming\n");
                std::fflush(stdout);
            }
        }
    } catch (const kbus::RuntimeError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
