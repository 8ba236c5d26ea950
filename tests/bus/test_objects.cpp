/*
 * Tests of the objects that the bus proxies create: closing transports that were never opened, the
 * caller code check on every Open, reader threads that deliver events while Close or Release runs,
 * one shared server process per class, creating an object by either name, introspection of every
 * listed method, the time zone bias, released objects, GPS events, and writes on closed
 * transports. Code and CodeWithOneLetterTurned supply the right caller code and a near miss.
 * ErrorNumber turns a thrown RuntimeError into its number. CallWithSamples and MethodSample can
 * call any proxy member with generated arguments. The tests that use a FakeDevice skip themselves
 * when opening the serial port throws.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "BusTest.h"
#include "CallerCode.h"
#include "Proxies.h"
#include "common/PtyDevice.h"

using kbustest::Recorder;
using talvero::Text;

namespace {

// Every successful Open in these tests passes this code, and the wrong-code tests derive their
// near misses from it.
QString Code() { return kbus::CallerCode(); }

// The caller code with the case of its first letter turned.
QString CodeWithOneLetterTurned() {
    // Works on a copy and turns only the first letter. A code with no letter comes back unchanged,
    // which is why WrongCallerCodeFailsEveryOpen asserts that the result differs before using it.
    QString code = Code();
    for (QChar& c : code) {
        if (c.isLetter()) {
            c = c.isUpper() ? c.toLower() : c.toUpper();
            break;
        }
    }
    return code;
}

template <class Call>
int ErrorNumber(Call&& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        EXPECT_FALSE(e.Description().empty());
        return e.Number();
    }
    return 0;
}

}  // namespace

// A Close on a transport that was never opened must not throw, and the second round shows that
// Close can be repeated on the same object.
TEST(Objects, CloseOnFreshObjectSucceedsTwice) {
    kbus::Aprsparser engine;
    for (int round = 0; round < 2; ++round) {
        EXPECT_NO_THROW(engine.CloseSerialTnc());
        EXPECT_NO_THROW(engine.CloseSocket());
        EXPECT_NO_THROW(engine.CloseServer());
    }
    kbus::Device gps;
    EXPECT_NO_THROW(gps.CloseSerialPort());
    EXPECT_NO_THROW(gps.CloseSerialPort());
}

TEST(Objects, WrongCallerCodeFailsEveryOpen) {
    Recorder events;
    kbus::Aprsparser engine(&events);
    kbus::Device gps;
    const QString turned = CodeWithOneLetterTurned();
    ASSERT_NE(turned, Code());
    // The four bad codes are the case-turned code, an empty one, the first three characters, and
    // the code with one character added. Together they show that the match is exact and
    // case-sensitive, and that neither a prefix nor an extension passes.
    for (const QString& code : {turned, QString(), Code().left(3), Code() + QLatin1Char('x')}) {
        EXPECT_EQ(ErrorNumber([&] { engine.OpenSerialTnc(QStringLiteral("/dev/null"), 9600, code); }),
                  kbus::kEFail);
        EXPECT_EQ(ErrorNumber([&] { engine.OpenSocket(QStringLiteral("127.0.0.1"), 8000, code); }),
                  kbus::kEFail);
        EXPECT_EQ(ErrorNumber([&] { engine.OpenServer(QStringLiteral("127.0.0.1"), 14580, code); }),
                  kbus::kEFail);
        EXPECT_EQ(ErrorNumber([&] { gps.OpenSerialPort(QStringLiteral("/dev/null"), 4800, code); }),
                  kbus::kEFail);
    }
    // The object goes on working.
    engine.FeedPacket(QStringLiteral("N0CALL>APRS:>still here"));
    // The log was empty before, so its first entry is this line's raw data: none of the failed
    // opens left an event behind.
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.front(), "ReportRawData N0CALL>APRS:>still here");
}

TEST(Objects, WrongCallerCodeLeavesOpenPortOpen) {
    ktest::FakeDevice tnc;
    ASSERT_FALSE(tnc.Path().empty());
    const QString port = QString::fromStdString(tnc.Path());
    Recorder events;
    kbus::Aprsparser engine(&events);
    // With the right code the port must open. If that throws, the build has no serial transport
    // and the test is skipped.
    try {
        engine.OpenSerialTnc(port, 9600, Code());
    } catch (const RuntimeError&) {
        GTEST_SKIP() << "no serial transport in this build";
    }
    EXPECT_EQ(ErrorNumber([&] { engine.OpenSerialTnc(port, 9600, CodeWithOneLetterTurned()); }),
              kbus::kEFail);
    // Lines reach the fake device terminated by a carriage return. The line is sent after the
    // failed second open to show that the first open still reads.
    tnc.Send("N0CALL>APRS:>after the failed open\r");
    EXPECT_TRUE(kbustest::WaitFor(
        [&] {
            // Scans the whole log because other events, such as status reports, may come before or
            // after the raw line.
            for (const auto& line : events.log) {
                if (line == "ReportRawData N0CALL>APRS:>after the failed open") return true;
            }
            return false;
        },
        10000));
    EXPECT_NO_THROW(engine.CloseSerialTnc());
}

TEST(Objects, CloseCompletesWhileReaderDeliversEvents) {
    ktest::FakeDevice tnc;
    ASSERT_FALSE(tnc.Path().empty());
    // Sleeps 20 ms per raw line, so 50 lines take at least a second to deliver. This keeps the
    // reader busy delivering when Close is called.
    struct SlowSink : Recorder {
        void ReportRawData(Text a) override {
            Recorder::ReportRawData(a);
            QThread::msleep(20);
        }
    } events;
    kbus::Aprsparser engine(&events);
    try {
        engine.OpenSerialTnc(QString::fromStdString(tnc.Path()), 9600, Code());
    } catch (const RuntimeError&) {
        GTEST_SKIP() << "no serial transport in this build";
    }
    for (int i = 0; i < 50; ++i) tnc.Send("N0CALL>APRS:>line in flight\r");
    // Waits for the first event, so Close runs while the reader is in the middle of delivering.
    ASSERT_TRUE(kbustest::WaitFor([&] { return !events.log.empty(); }, 10000));
    // The reader is waiting for this client's handler now and then; Close
    // serves the events while it waits and so completes.
    EXPECT_NO_THROW(engine.CloseSerialTnc());
    // WaitFor with a predicate that never holds acts as a fixed 200 ms wait. No event may arrive
    // after Close has returned.
    const std::size_t seen = events.log.size();
    kbustest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(events.log.size(), seen);
}

TEST(Objects, AllObjectsOfAllClientsLiveInOneServerProcess) {
    // Three objects on the default session connection and two on a second, named connection to the
    // same bus: all five must share one server name but have five distinct paths.
    kbus::Aprsparser a, b, c;
    QDBusConnection second = QDBusConnection::connectToBus(kbustest::gBus->Address(),
                                                           QStringLiteral("second client"));
    ASSERT_TRUE(second.isConnected());
    // A different unique name proves that the second connection really is another client and not
    // the default one reused.
    ASSERT_NE(second.baseService(), QDBusConnection::sessionBus().baseService());
    kbus::Aprsparser d(nullptr, second), e(nullptr, second);

    QSet<QString> servers, paths;
    for (kbus::Aprsparser* o : {&a, &b, &c, &d, &e}) {
        servers << o->Object().Server();
        paths << o->Object().Path();
        EXPECT_NO_THROW(o->GetTimeZoneBias());
    }
    EXPECT_EQ(servers.size(), 1);
    EXPECT_EQ(paths.size(), 5);
    const uint pid = kbustest::ServerPid(*servers.begin());
    EXPECT_NE(pid, 0u);
    // The name kEngine must resolve to the same process as the objects' server.
    EXPECT_EQ(kbustest::ServerPid(kbustest::kEngine), pid);

    // The GPS reader is a server of its own.
    kbus::Device gps;
    EXPECT_NE(gps.Object().Server(), *servers.begin());
    EXPECT_NE(kbustest::ServerPid(gps.Object().Server()), pid);
    // Releases d and e explicitly before the connection they were created on is closed.
    d.Release();
    e.Release();
    QDBusConnection::disconnectFromBus(QStringLiteral("second client"));
}

TEST(Objects, CreatesByEitherProgIdOrClsid) {
    // Two ProgId spellings and one CLSID must each create a working object. The reply signature
    // "i" confirms that GetTimeZoneBias returned one 32-bit integer.
    for (const char* name : {"Talvero.Aprsparser", "Talvero.Aprsparser.1",
                             "{0C1EBCEE-75ED-42BA-B80B-583A90E7CED6}"}) {
        kbus::RemoteObject object(QString::fromLatin1(name));
        EXPECT_EQ(object.Call(QStringLiteral("GetTimeZoneBias")).signature(), QStringLiteral("i"));
    }
    // An unknown name fails already in the RemoteObject constructor, with kECannotCreate.
    EXPECT_EQ(ErrorNumber([] { kbus::RemoteObject object(QStringLiteral("Talvero.Nothing")); }),
              kbus::kECannotCreate);
}

TEST(Objects, MethodsKeepTheirNamesArgumentsAndTypes) {
    kbus::RemoteObject engine(kbustest::kEngine);
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        engine.Server(), engine.Path(), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    const QString xml =
        QDBusConnection::sessionBus().call(introspect).arguments().value(0).toString();
    // The introspection XML must name the interface and keep the exact argument elements: nPort as
    // an input of type n (16-bit) and pBias as an output of type i.
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"Talvero.IAprsparser\">"))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<arg name=\"nPort\" type=\"n\" direction=\"in\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<arg name=\"pBias\" type=\"i\" direction=\"out\"/>")));

    // A call with the wrong argument types is refused, not guessed at.
    EXPECT_EQ(ErrorNumber([&] {
                  // 8000 passed as an int goes out as type i. The server must reject it with
                  // kEFail instead of converting it to the n that the method declares.
                  engine.Call(QStringLiteral("OpenSocket"),
                              {QStringLiteral("127.0.0.1"), 8000, Code()});  // i, not n
              }),
              kbus::kEFail);
}

namespace {

// A sample argument of a proxy method's parameter type, never the caller code.
template <class T>
std::decay_t<T> MethodSample(int i) {
    // Strings get a non-ASCII letter plus the argument index, and numbers become -1 - i. For
    // parameters (const QString&, short, QString) the samples are "Tü0", -2, "Tü2". std::decay_t
    // strips reference and const, so the sample matches the parameter's value type.
    if constexpr (std::is_same_v<std::decay_t<T>, QString>) return QStringLiteral("T\u00fc%1").arg(i);
    else return static_cast<std::decay_t<T>>(-1 - i);
}

// Calls a proxy method with sample arguments; the error's description, if any.
template <class Proxy, class R, class... P, std::size_t... I>
QString CallWithSamples(Proxy& proxy, R (Proxy::*method)(P...), std::index_sequence<I...>) {
    // The index pack gives each parameter its own index for MethodSample. The result is an empty
    // string when the call succeeds, or the error's description when it throws RuntimeError. Other
    // exceptions pass through.
    try {
        (proxy.*method)(MethodSample<P>(int(I))...);
    } catch (const RuntimeError& e) {
        return QString::fromStdString(e.Description());
    }
    return {};
}

// Derives the index sequence from the method's parameter count and forwards to the overload above.
template <class Proxy, class R, class... P>
QString CallWithSamples(Proxy& proxy, R (Proxy::*method)(P...)) {
    return CallWithSamples(proxy, method, std::index_sequence_for<P...>{});
}

// Asks the object's server for the introspection XML over the session bus. On an error reply the
// argument list is empty, so value(0) yields an empty string.
QString Introspect(kbus::RemoteObject& object) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        object.Server(), object.Path(), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    return QDBusConnection::sessionBus().call(call).arguments().value(0).toString();
}

}  // namespace

TEST(Objects, EveryListedMethodIsIntrospectedAndServed) {
    // Each method of the lists goes through its proxy with sample arguments
    // (no caller code, nothing open): it may fail, but the server knows it
    // by its name and signature, and its introspection shows it.
    kbus::Aprsparser engine;
    kbus::Device gps;
    struct Checked {
        const char* name;
        QString error;
        QString xml;
    };
    std::vector<Checked> checked;
// X-macro: each method list expands the macro it is given once per method, with five fields. The
// two adapters keep only the name and forward it to KBUSTEST_CHECK, which records the sample
// call's error and the introspection. A method added to either list is checked here with no
// further change.
#define KBUSTEST_CHECK(proxy, Name) \
    checked.push_back({#Name, CallWithSamples(proxy, &std::decay_t<decltype(proxy)>::Name), Introspect(proxy.Object())});
#define KBUSTEST_ENGINE(Name, Params, Args, Result, Run) KBUSTEST_CHECK(engine, Name)
#define KBUSTEST_GPS(Name, Params, Args, Result, Run) KBUSTEST_CHECK(gps, Name)
    KESTROVA_APRSPARSER_METHODS(KBUSTEST_ENGINE)
    KESTROVA_DEVICE_METHODS(KBUSTEST_GPS)
#undef KBUSTEST_GPS
#undef KBUSTEST_ENGINE
#undef KBUSTEST_CHECK
    ASSERT_FALSE(checked.empty());
    for (const Checked& c : checked) {
        // The call itself may fail, but a description containing "No method" would mean the server
        // did not match the name and signature.
        EXPECT_FALSE(c.error.contains(QStringLiteral("No method"))) << c.name << ": " << c.error;
        EXPECT_TRUE(c.xml.contains(QStringLiteral("<method name=\"%1\"").arg(QLatin1String(c.name))))
            << c.name;
    }
}

// The bias is in minutes west of UTC. localtime_r applies daylight saving to tm_gmtoff, so at
// UTC+2 in summer tm_gmtoff is 7200 and the expected bias is -120.
TEST(Objects, TimeZoneBiasIsTheCurrentOffsetWithDaylightSaving) {
    kbus::Aprsparser engine;
    const time_t now = time(nullptr);
    struct tm local {};
    ASSERT_TRUE(localtime_r(&now, &local));
    EXPECT_EQ(engine.GetTimeZoneBias(), -local.tm_gmtoff / 60);
}

TEST(Objects, CallsOnAReleasedObjectFail) {
    kbus::Aprsparser engine;
    const QString server = engine.Object().Server();
    const QString path = engine.Object().Path();
    // After Release the proxy refuses calls itself, with kEObjectReleased.
    engine.Release();
    EXPECT_EQ(ErrorNumber([&] { engine.FeedPacket(QString()); }), kbus::kEObjectReleased);
    // The server soon no longer knows the path.
    QDBusMessage call = QDBusMessage::createMethodCall(
        server, path, kbus::kAprsparserClass.Interface(), QStringLiteral("GetTimeZoneBias"));
    // A raw bus call to the saved server and path must start failing within 5 s, once the server
    // has dropped the path.
    EXPECT_TRUE(kbustest::WaitFor(
        [&] {
            return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ErrorMessage;
        },
        5000));
}

TEST(Objects, ReleaseInsideAReaderEventClosesThePortWithoutWaiting) {
    ktest::FakeDevice tnc;
    ASSERT_FALSE(tnc.Path().empty());
    // The handler destroys the proxy while the serial reader waits for it, which releases the
    // object from inside one of its own events.
    struct Releasing : Recorder {
        std::unique_ptr<kbus::Aprsparser> engine;
        void ReportRawData(Text a) override {
            Recorder::ReportRawData(a);
            // The serial reader is waiting for this handler right now.
            engine.reset();
        }
    } events;
    events.engine = std::make_unique<kbus::Aprsparser>(&events);
    // The pid is read while the proxy still exists, to check afterwards that the release did not
    // end the server process.
    const uint pid = kbustest::ServerPid(events.engine->Object().Server());
    try {
        events.engine->OpenSerialTnc(QString::fromStdString(tnc.Path()), 9600, Code());
    } catch (const RuntimeError&) {
        GTEST_SKIP() << "no serial transport in this build";
    }
    ASSERT_FALSE(tnc.SlaveClosedNow());
    // Two lines in one write. The object is released during the first line's raw event, so the log
    // must end up holding exactly that one entry.
    tnc.Send("N0CALL>APRS:>first\rN0CALL>APRS:>second\r");
    // The handler resetting the pointer marks the moment of the release.
    ASSERT_TRUE(kbustest::WaitFor([&] { return !events.engine; }, 10000));
    // The reader winds down by itself and closes the port; no later line
    // reaches the released object's handler.
    EXPECT_TRUE(kbustest::WaitFor([&] { return tnc.SlaveClosedNow(); }, 10000));
    EXPECT_EQ(events.log.size(), 1u);
    EXPECT_TRUE(kbustest::ProcessAlive(pid));
}

TEST(Objects, GpsReaderEventsReachTheClient) {
    ktest::FakeDevice receiver;
    ASSERT_FALSE(receiver.Path().empty());
    struct GpsRecorder : talvero::IDeviceEvents {
        std::vector<std::string> log;
        // Logs the fix value, the time, and 1 or 0 depending on whether the position lies in a
        // small latitude and longitude box. The other three doubles are ignored.
        void PositionFix(double lat, double lon, double, double, double, int h, int m, int s,
                         short fix) override {
            log.push_back("PositionFix " + std::to_string(fix) + " " + std::to_string(h) + ":" +
                          std::to_string(m) + ":" + std::to_string(s) + " " +
                          std::to_string(lat > 48.1 && lat < 48.2 && lon > 11.5 && lon < 11.6));
        }
        void ConnectionError() override { log.push_back("ConnectionError"); }
    } events;
    kbus::Device gps(&events);
    try {
        gps.OpenSerialPort(QString::fromStdString(receiver.Path()), 4800, Code());
    } catch (const RuntimeError&) {
        GTEST_SKIP() << "no serial transport in this build";
    }
    receiver.Send("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    ASSERT_TRUE(kbustest::WaitFor([&] { return !events.log.empty(); }, 10000));
    EXPECT_EQ(events.log.front(), "PositionFix 1 12:35:19 1");
    // The receiver goes away: the reader reports it once.
    receiver.HangUp();
    // Checks the last entry, so ConnectionError must be the latest event after the hang-up.
    EXPECT_TRUE(kbustest::WaitFor(
        [&] { return !events.log.empty() && events.log.back() == "ConnectionError"; }, 10000));
    // Closing after the receiver has hung up must still succeed.
    EXPECT_NO_THROW(gps.CloseSerialPort());
}

TEST(Objects, WritesOnClosedTransportsFail) {
    // Nothing is opened, so every command and write must fail with kEFail.
    kbus::Aprsparser engine;
    const QString text = QStringLiteral("N0CALL>APRS:>hello");
    EXPECT_EQ(ErrorNumber([&] { engine.EnterCommandMode(); }), kbus::kEFail);
    EXPECT_EQ(ErrorNumber([&] { engine.WriteToSerialTnc(text); }), kbus::kEFail);
    EXPECT_EQ(ErrorNumber([&] {
                  engine.WriteToSocket(QStringLiteral("N0CALL"), QStringLiteral("APRS"),
                                       QStringLiteral("WIDE1-1"), QStringLiteral(">hello"));
              }),
              kbus::kEFail);
    EXPECT_EQ(ErrorNumber([&] { engine.WriteToServer(text); }), kbus::kEFail);
    // The failure names the method.
    try {
        engine.WriteToServer(text);
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.Description().find("WriteToServer"), std::string::npos) << e.Description();
    }
}
