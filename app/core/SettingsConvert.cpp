/*
 * Converts stored setting texts to numbers and booleans, and values back to text. Every parse goes
 * through NumberShape, which accepts only a plain decimal form and hands std::from_chars an ASCII
 * copy, so the locale plays no part. The To... functions throw RuntimeError with type mismatch for
 * a wrong shape and overflow for a value outside the target type. ParseNumber returns nullopt
 * instead, so ToNumber reports both cases as type mismatch.
 */
#include "core/SettingsConvert.h"

#include "core/RuntimeError.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <string>
#include <system_error>

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Checks the shape [+-]digits[.digits][(e|E)[+-]digits] and returns it in
// ASCII without a leading "+", or an empty string when the shape is wrong.
std::string NumberShape(QStringView text) {
  // Blanks around the number are allowed; an inner blank leaves i short of n and rejects the text.
  text = text.trimmed();
  std::string out;
  qsizetype i = 0;
  const qsizetype n = text.size();
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') out += '-';
    ++i;
  }
  qsizetype digits = 0;
  while (i < n && IsDigit(text[i])) out += char(text[i++].unicode()), ++digits;
  if (i < n && text[i] == u'.') {
    out += '.';
    ++i;
    while (i < n && IsDigit(text[i])) out += char(text[i++].unicode()), ++digits;
  }
  // One digit on either side of the point suffices: ".5" and "5." pass, while "." and "-" fail.
  if (digits == 0) return {};
  // E.g. "1e+3" passes, but "1e" has no exponent digits and fails.
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    out += 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) out += char(text[i++].unicode());
    qsizetype expDigits = 0;
    while (i < n && IsDigit(text[i])) out += char(text[i++].unicode()), ++expDigits;
    if (expDigits == 0) return {};
  }
  if (i != n) return {};
  return out;
}

[[noreturn]] void TypeMismatch() { throw RuntimeError(kErrTypeMismatch, "Type mismatch"); }
[[noreturn]] void Overflow() { throw RuntimeError(kErrOverflow, "Overflow"); }

// A number or an error: type mismatch for no number, overflow out of range.
double NumberOrThrow(QStringView text) {
  const std::string shape = NumberShape(text);
  if (shape.empty()) TypeMismatch();
  double value = 0;
  const auto [ptr, ec] = std::from_chars(shape.data(), shape.data() + shape.size(), value);
  // E.g. "1e400" lands here instead of giving infinity.
  if (ec == std::errc::result_out_of_range) Overflow();
  if (ec != std::errc() || ptr != shape.data() + shape.size()) TypeMismatch();
  return value;
}

double RoundedInRange(QStringView text, double low, double high) {
  // Under the default rounding mode, "2.5" gives 2 and "3.5" gives 4.
  const double rounded = std::nearbyint(NumberOrThrow(text));  // ties to even
  // The range applies to the rounded value: for ToInteger, "32767.4" passes as 32767, but
  // "32767.5" rounds to 32768 and overflows.
  if (!(rounded >= low && rounded <= high)) Overflow();
  return rounded;
}

}  // namespace

double ToNumber(QStringView text) {
  const std::optional<double> v = ParseNumber(text);
  if (!v) TypeMismatch();
  return *v;
}

std::optional<double> ParseNumber(QStringView text) {
  const std::string shape = NumberShape(text);
  if (shape.empty()) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(shape.data(), shape.data() + shape.size(), value);
  if (ec != std::errc() || ptr != shape.data() + shape.size()) return std::nullopt;
  return value;
}

bool ToBoolean(QStringView text) {
  const QStringView t = text.trimmed();
  if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
  if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
  // Any other text must be a number: "0" and "0.0" give false, "-2" gives true, and "yes" throws
  // type mismatch.
  return NumberOrThrow(t) != 0.0;
}

qint16 ToInteger(QStringView text) {
  return static_cast<qint16>(RoundedInRange(text, -32768.0, 32767.0));
}

qint32 ToLong(QStringView text) {
  return static_cast<qint32>(RoundedInRange(text, -2147483648.0, 2147483647.0));
}

float ToSingle(QStringView text) {
  const double value = NumberOrThrow(text);
  // Checked before narrowing, since a value such as 1e39 fits a double but not a float.
  if (std::fabs(value) > double(FLT_MAX)) Overflow();
  return static_cast<float>(value);
}

QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString NumberText(qint64 value) { return QString::number(value); }

QString SingleText(float value) {
  // QString::number ignores the locale; 'g' with float precision gives "6500", "1234.5".
  return QString::number(double(value), 'g', 7);
}
