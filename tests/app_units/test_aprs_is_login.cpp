/*
 * Tests the APRS-IS login helpers: looking up and saving passcodes in a file in the program
 * folder, building the login line, hiding the passcode in text, and checking port text.
 * PasscodeFileTest removes the file before and after each test, so every case starts with no file
 * and leaves none behind.
 */
#include <QFile>
#include <QFileInfo>

#include "core/RuntimeError.h"
#include "core/TextFile.h"
#include "links/AprsIsLogin.h"
#include "UnitSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class PasscodeFileTest : public testing::Test {
 protected:
  void SetUp() override { QFile::remove(Path()); }
  void TearDown() override { QFile::remove(Path()); }
  static QString Path() { return ProgramFolderPath(kPasscodeFile); }
  // ASSERT_TRUE here ends only this helper, not the test that called it.
  static void Write(const QByteArray& bytes) {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray Read() {
    QFile f(Path());
    // A missing file reads as "<missing>", so it cannot be mistaken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

TEST_F(PasscodeFileTest, LooksUpTheBaseCall) {
  EXPECT_EQ(GetServerPassword("N0CALL-5"), "-1");  // no file
  // The cases show the lookup. The call is cut at the first '-' and compared with each line's
  // first field without regard to case. A line with no colon is skipped. Spaces around both fields
  // are trimmed ("W1XYZ: 333 " gives "333"). A later line for the same call wins. "n0call-7" never
  // matches, because it is not a base call.
  Write("k1abc:111\r\n"
        "broken line\r\n"      // skipped, the reading goes on
        "\r\n"
        "n0call:12345:extra\r\n"
        "W1XYZ:222\n"          // LF-only line ends
        " n0call-7 :999\r\n"   // not the base call
        "W1XYZ: 333 \r\n");    // a later line wins
  struct {
    const char* call;
    const char* passcode;
  } cases[] = {{"N0CALL-5", "12345"}, {"n0call", "12345"}, {"K1ABC", "111"},
               {"W1XYZ-9", "333"},    {"BROKEN LINE", "-1"}, {"", "-1"}};
  for (const auto& c : cases) EXPECT_EQ(GetServerPassword(c.call), c.passcode) << c.call;
  // Upper-cased, and cut at the first '-', not the last.
  EXPECT_EQ(BaseCall("n0call-5-1"), "N0CALL");
}

TEST_F(PasscodeFileTest, WrittenFileIsReadableByItsOwnerOnly) {
  Write("k1abc:111\r\nn0call:1\r\n");
  // The file is made world-readable first, so the test shows that saving narrows it to 0600.
  ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0644), 0);
  SaveServerPassword("N0CALL-5", "12345");
  // Other lines are kept, and the matching line is replaced under the upper-case base call.
  EXPECT_EQ(Read(), "k1abc:111\r\nN0CALL:12345\r\n");
  EXPECT_EQ(GetServerPassword("n0call-5"), "12345");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file created from nothing also gets 0600.
  QFile::remove(Path());
  SaveServerPassword("W1XYZ", "42");
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Read(), "W1XYZ:42\r\n");
}

TEST(LoginLineTest, BuildsOneLine) {
  const QString vers = QString(" vers Kestrova %1.%2").arg(KESTROVA_VERSION_MAJOR).arg(KESTROVA_VERSION_MINOR);
  EXPECT_EQ(LoginLine("N0CALL-5", "12345", "r/45/-93/100"),
            "user N0CALL-5 pass 12345" + vers + " r/45/-93/100");
  EXPECT_EQ(LoginLine("n0call", "-1", ""), "user n0call pass -1" + vers);
  // CR and LF are removed from all three parts before they are joined.
  EXPECT_EQ(LoginLine("N0CALL\r\n", "12\n345", "filter\r\nm/5\r"),
            "user N0CALL pass 12345" + vers + " filterm/5");
}

// Text with no "pass" field passes unchanged.
TEST(LoginLineTest, PasscodeCanBeHidden) {
  EXPECT_EQ(HidePasscode("Cannot write user N0CALL-5 pass 12345 vers Kestrova 4.4 r/1/2/3"),
            "Cannot write user N0CALL-5 pass ***** vers Kestrova 4.4 r/1/2/3");
  EXPECT_EQ(HidePasscode("Connected to host:14580"), "Connected to host:14580");
}

TEST(PortTextTest, AcceptsOneTo65535) {
  struct {
    const char* text;
    PortTextFault fault;
    // "80.4" is accepted as port 80. Empty text has no fault but also no port. 0 and -5 are
    // NotPositive, while 65536 and non-numbers are NotAPort.
    int port;  // 0: none
  } cases[] = {
      {"14580", PortTextFault::None, 14580}, {" 65535 ", PortTextFault::None, 65535},
      {"40000", PortTextFault::None, 40000}, {"1", PortTextFault::None, 1},
      {"80.4", PortTextFault::None, 80},     {"", PortTextFault::None, 0},
      {"0", PortTextFault::NotPositive, 0},  {"-5", PortTextFault::NotPositive, 0},
      {"65536", PortTextFault::NotAPort, 0}, {"abc", PortTextFault::NotAPort, 0},
      {"14580x", PortTextFault::NotAPort, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckPortText(c.text), c.fault) << c.text;
    EXPECT_EQ(PortNumber(c.text).value_or(0), c.port) << c.text;
  }
  // Shows that 40000, above the signed 16-bit range, keeps its value as a quint16.
  EXPECT_EQ(static_cast<quint16>(EnginePort(40000)), 40000);
  EXPECT_EQ(EnginePort(14580), 14580);
  EXPECT_EQ(EnginePort(1), 1);
  // Ports outside 1..65535 throw RuntimeError instead of being converted.
  for (const int port : {0, -1, 65536})
    EXPECT_THROW(EnginePort(port), RuntimeError) << port;
}

}  // namespace
