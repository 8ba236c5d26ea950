/*
 * Checks the message rules that need no window: which texts count as acknowledgements and what
 * number they echo, which message numbers may be echoed, whether an addressee matches the station
 * call, how the information field is built, and that received-time text reads back in several
 * locales. Each test runs a table or list of inputs through one function and names the failing
 * input in its message.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "messaging/MessageRows.h"
#include "messaging/MessageRules.h"

namespace {

// One IsAckText case: the text, whether it is an ack, and the number expected when it is.
struct AckCase {
  const char* text;
  bool ack;
  const char* number;
};

// An acknowledgement carries any number the window echoes, the reply-ack
// form ("W1}", "AB}7") included; "ack" and other text is a message.
TEST(MessageRules, AckIsAckFollowedByANumberThatIsEchoed) {
  // The number after ack is taken as written for up to five characters, the } included; a sixth
  // character, a space on either side or a { makes the whole text a message.
  const AckCase cases[] = {
      {"ack12", true, "12"},        {"Ack12", true, "12"},       {"ACK12", true, "12"},
      {"ackAB3", true, "AB3"},      {"ack12345", true, "12345"}, {"ackW1}", true, "W1}"},
      {"ackAB}7", true, "AB}7"},    {"ack1}2", true, "1}2"},     {"ack-1", true, "-1"},
      {"ack123456", false, ""},     {"ack", false, ""},          {"Acknowledged, thanks", false, ""},
      {"ack12 ", false, ""},        {"ack 12", false, ""},       {"ack1{2", false, ""},
      {"ack, see you at 6", false, ""},                          {"hello", false, ""},
      {"acknowledged", false, ""},
  };
  for (const AckCase& c : cases) {
    QString number;
    EXPECT_EQ(IsAckText(c.text, &number), c.ack) << c.text;
    // The number is compared only for acks; for messages its content is left unchecked.
    if (c.ack) {
      EXPECT_EQ(number, c.number) << c.text;
    }
  }
  // What is sent compares "ack" letter for letter.
  EXPECT_FALSE(IsAckText("ACK12", nullptr, true));
  EXPECT_FALSE(IsAckText("ACK7", nullptr, true));
  EXPECT_TRUE(IsAckText("ack12", nullptr, true));
  EXPECT_TRUE(IsAckText("ackW1}", nullptr, true));
}

TEST(MessageRules, OnlyShortPrintableNumbersAreEchoed) {
  // Five characters is the longest echoable number; empty numbers, spaces, {, |, ~, control
  // characters and a non-ASCII letter are refused.
  for (const char* ok : {"1", "12345", "AB", "a-1"}) EXPECT_TRUE(IsEchoableMessageNumber(ok)) << ok;
  for (const char* bad : {"", "123456", "1 2", "1{", "1|", "1~", "\x03" "1"})
    EXPECT_FALSE(IsEchoableMessageNumber(bad)) << bad;
  EXPECT_FALSE(IsEchoableMessageNumber(QStringLiteral("1\u00e9")));
}

struct ForMeCase {
  const char* addressee;
  const char* call;
  bool matchSsid;
  bool forMe;
};

TEST(MessageRules, MessageForMeComparesWithoutRegardToCase) {
  // With matchSsid true the SSID must match too, so N0CALL is not N0CALL-9; with it false, N0CAL
  // and -X count as for the station while N0CALLX does not.
  const ForMeCase cases[] = {
      {"N0CALL-9", "N0CALL-9", true, true},   {"n0call-9", "N0CALL-9", true, true},
      {"N0CALL", "N0CALL-9", true, false},    {"N0CALL", "N0CALL-9", false, true},
      {"n0call-5", "N0CALL-9", false, true},  {"N0CAL", "N0CALL-9", false, true},
      {"-X", "N0CALL", false, true},          {"N1ABC", "N0CALL", false, false},
      {"N0CALLX", "N0CALL", false, false},
  };
  for (const ForMeCase& c : cases)
    EXPECT_EQ(IsMessageForMe(c.addressee, c.call, c.matchSsid), c.forMe)
        << c.addressee << " " << c.call << " " << c.matchSsid;
}

TEST(MessageRules, InformationFieldPadsTheAddressee) {
  // The addressee is padded to nine characters between the colons, ABCDEF plus three spaces; a
  // longer one is kept whole, and the number follows a { only when given.
  EXPECT_EQ(MessageInfoField("ABCDEF", "Hi", "7"), ":ABCDEF   :Hi{7");
  EXPECT_EQ(MessageInfoField("BLN1", "News", ""), ":BLN1     :News");
  EXPECT_EQ(MessageInfoField("ABCDEFGHIJ", "x", ""), ":ABCDEFGHIJ:x");
  EXPECT_TRUE(HasForbiddenMessageChars("a{b"));
  EXPECT_TRUE(HasForbiddenMessageChars("a|b"));
  EXPECT_TRUE(HasForbiddenMessageChars("a~b"));
  EXPECT_FALSE(HasForbiddenMessageChars("plain text #5"));
  // Bulletin addressees are recognised case-sensitively: BLN1 is one, bln1 is not.
  EXPECT_TRUE(IsBulletinAddressee("BLN1"));
  EXPECT_FALSE(IsBulletinAddressee("bln1"));
}

}  // namespace

namespace {

// The Received cell reads back to the moment it was written, in the locales
// whose short dates carry two-digit or four-digit years.
TEST(MessageRows, ReceivedTimeReadsBackInEveryLocale) {
  // One moment is round-tripped through each locale, and the default locale is put back afterwards
  // for the tests that follow.
  const QDateTime when(QDate(2026, 12, 14), QTime(22, 5, 9));
  const QLocale before;
  for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "ja_JP"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    EXPECT_EQ(MessageTimeFromText(MessageTimeText(when)), when) << name;
  }
  QLocale::setDefault(before);
  // Text that is not a time gives an invalid QDateTime.
  EXPECT_FALSE(MessageTimeFromText(QStringLiteral("t")).isValid());
}

}  // namespace
