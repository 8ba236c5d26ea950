// A client for the bus tests, run as a process of its own so that a test can
// kill or stop it.
//
// No arguments: prints the object's path and server, then "streaming" after
// its first line, and feeds lines until it is killed.
// "aprsis PORT FILE": opens the engine's APRS-IS link to 127.0.0.1:PORT,
// prints the object's path and server, then "connected", and writes every
// raw line it is told of to FILE, one a line, until it is killed; prints
// "lost <cause key>" when the server gives the object up.
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "Proxies.h"

namespace {

struct Counter : talvero::IAprsparserEvents {
    long events = 0;
    void ReportRawData(talvero::Text) override { ++events; }
};

struct LineWriter : talvero::IAprsparserEvents {
    QFile* out = nullptr;
    void ReportRawData(talvero::Text line) override {
        out->write(line.data(), qint64(line.size()));
        out->write("\n", 1);
    }
};

int Stream() {
    Counter counter;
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
}

int Listen(QCoreApplication& app, int port, const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    LineWriter writer;
    writer.out = &out;
    kbus::Aprsparser engine(&writer);
    engine.OpenServer(QStringLiteral("127.0.0.1"), static_cast<short>(port),
                      kbus::CallerCode());
    engine.Object().WatchServer([](const kcommon::Cause& cause) {
        std::printf("lost %s\n", cause.key.c_str());
        std::fflush(stdout);
    });
    std::printf("%s %s\nconnected\n", qPrintable(engine.Object().Path()),
                qPrintable(engine.Object().Server()));
    std::fflush(stdout);
    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, [&out] { out.flush(); });
    flush.start(20);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        if (argc == 4 && QByteArray(argv[1]) == "aprsis") {
            return Listen(app, QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
        }
        return Stream();
    } catch (const kbus::RuntimeError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
