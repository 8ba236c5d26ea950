/*
 * Checks the conversions that settings use between text and numbers. Boolean, Integer and Long
 * loads run through one table, where each row holds either the value expected or the RuntimeError
 * number expected, and Convert picks the converter for the row's Kind. The text forms are checked
 * under a German default locale, to show that a '.' decimal point is written and read whatever the
 * locale. The ordered string table is checked for key order, replacement, removal and duplicate
 * adds.
 */
#include "core/RuntimeError.h"
#include "core/SettingsConvert.h"
#include "core/SettingsOrderedMap.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <variant>

namespace {

enum Kind { Boolean, Integer, Long };

struct Case {
  Kind kind;
  const char* text;
  std::variant<qint64, int> expected;  // qint64: value (Booleans 0/1); int: error number
};

Case Ok(Kind k, const char* t, qint64 v) { return {k, t, v}; }
// in_place_index<1> chooses the error alternative by its position rather than by the argument's
// type.
Case Fails(Kind k, const char* t, int number) { return {k, t, std::variant<qint64, int>(std::in_place_index<1>, number)}; }

qint64 Convert(Kind k, const QString& text) {
  switch (k) {
    case Boolean: return ToBoolean(text) ? 1 : 0;
    case Integer: return ToInteger(text);
    case Long: return ToLong(text);
  }
  return 0;
}

}  // namespace

TEST(SettingsConvert, LoadConversionsAsOneTable) {
  // Integer rounding ties to even before the range check. "2.5" gives 2 and "3.5" gives 4.
  // "-32768.5" gives -32768, which fits, while "32767.5" rounds to 32768 and overflows.
  const Case cases[] = {
      // Booleans: words in any letter case, numbers (0 false, others true)
      Ok(Boolean, "True", 1), Ok(Boolean, "true", 1), Ok(Boolean, "TRUE", 1), Ok(Boolean, "fAlSe", 0),
      Ok(Boolean, " False ", 0), Ok(Boolean, "0", 0), Ok(Boolean, "1", 1), Ok(Boolean, "-1", 1),
      Ok(Boolean, "0.0", 0), Ok(Boolean, "0.4", 1), Ok(Boolean, "1e2", 1),
      Fails(Boolean, "", kErrTypeMismatch), Fails(Boolean, "yes", kErrTypeMismatch),
      Fails(Boolean, "Truex", kErrTypeMismatch), Fails(Boolean, "1,0", kErrTypeMismatch),
      // Integer: ties to even, 16-bit range checked after rounding
      Ok(Integer, "2.5", 2), Ok(Integer, "3.5", 4), Ok(Integer, "-2.5", -2), Ok(Integer, "0.5", 0),
      Ok(Integer, "1.5", 2), Ok(Integer, "2.51", 3), Ok(Integer, "-1", -1), Ok(Integer, " 42 ", 42),
      Ok(Integer, "+7", 7), Ok(Integer, "1e3", 1000), Ok(Integer, ".5", 0), Ok(Integer, "32767", 32767),
      Ok(Integer, "-32768", -32768), Ok(Integer, "-32768.5", -32768), Ok(Integer, "32766.5", 32766),
      Fails(Integer, "32768", kErrOverflow), Fails(Integer, "-32769", kErrOverflow),
      Fails(Integer, "32767.5", kErrOverflow), Fails(Integer, "1e400", kErrOverflow),
      Fails(Integer, "", kErrTypeMismatch), Fails(Integer, "  ", kErrTypeMismatch),
      Fails(Integer, "abc", kErrTypeMismatch), Fails(Integer, "12abc", kErrTypeMismatch),
      Fails(Integer, "True", kErrTypeMismatch), Fails(Integer, "2,5", kErrTypeMismatch),
      Fails(Integer, "1e", kErrTypeMismatch), Fails(Integer, "-", kErrTypeMismatch),
      // Long: the same into 32 bits
      Ok(Long, "4800", 4800), Ok(Long, "2147483647", 2147483647), Ok(Long, "-2147483648", -2147483648LL),
      Ok(Long, "2147483646.5", 2147483646), Ok(Long, "-0.5", 0),
      Fails(Long, "2147483648", kErrOverflow), Fails(Long, "2147483647.5", kErrOverflow),
      Fails(Long, "-2147483649", kErrOverflow), Fails(Long, "", kErrTypeMismatch),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " text \"" << c.text << "\"");
    // Index 0 rows must convert to the value. Other rows must throw with the number, and a normal
    // return counts as a failure.
    if (c.expected.index() == 0) {
      EXPECT_EQ(Convert(c.kind, QString::fromUtf8(c.text)), std::get<0>(c.expected));
    } else {
      try {
        Convert(c.kind, QString::fromUtf8(c.text));
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), std::get<1>(c.expected)) << e.what();
      }
    }
  }
}

TEST(SettingsConvert, TextFormsIgnoreADecimalCommaLocale) {
  const QLocale saved;
  // The German locale writes a decimal comma, so the refusal of "1234,5" shows that the
  // conversions ignore the default locale. "1e39" is refused as beyond single range.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(SingleText(1234.5f), "1234.5");
  EXPECT_EQ(SingleText(6500.0f), "6500");
  EXPECT_FLOAT_EQ(ToSingle(u"1234.5"), 1234.5f);
  EXPECT_EQ(NumberText(-1), "-1");
  EXPECT_EQ(BooleanText(true), "True");
  EXPECT_EQ(BooleanText(false), "False");
  EXPECT_THROW(ToSingle(u"1234,5"), RuntimeError);
  EXPECT_THROW(ToSingle(u"1e39"), RuntimeError);
  // The saved locale is put back so that later tests see the original default.
  QLocale::setDefault(saved);
}

// A replaced value keeps its key's first place, but Remove followed by Set puts the key last. Item
// on a missing key gives "" without adding the key. Add on an existing key throws kErrDuplicateKey
// and leaves the old value.
TEST(OrderedMapTest, KeepsFirstInsertionOrder) {
  StringTable t;
  t.Set("b", "1");
  t.Set("a", "2");
  t.Set("c", "3");
  t.Set("b", "4");  // a replaced value keeps its place
  EXPECT_EQ(t.Keys(), QStringList({"b", "a", "c"}));
  EXPECT_EQ(t.Item("b"), "4");
  EXPECT_EQ(t.Item("missing"), "");
  EXPECT_FALSE(t.Exists("missing"));  // reading adds nothing
  EXPECT_TRUE(t.Remove("b"));
  t.Set("b", "5");
  EXPECT_EQ(t.Keys(), QStringList({"a", "c", "b"}));
  EXPECT_EQ(t.Item("c"), "3");
  try {
    t.Add("a", "x");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), kErrDuplicateKey);
  }
  EXPECT_EQ(t.Item("a"), "2");
}
