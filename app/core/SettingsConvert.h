#pragma once
// Conversion of stored setting texts to Booleans and numbers, and the text
// forms the program writes. Numbers are always read and written in the C
// locale ("." as decimal point), whatever the user's locale.

#include <QString>
#include <QStringView>

#include <optional>

// The decimal number in text (surrounding blanks allowed, optional sign,
// fraction and exponent); nullopt when the text is not such a number or
// lies outside the range of a double.
std::optional<double> ParseNumber(QStringView text);

// The same, or RuntimeError kErrTypeMismatch when the text is no such number.
double ToNumber(QStringView text);

// "True" or "False" in any letter case, or a number (0 false, any other true).
// Throws RuntimeError kErrTypeMismatch for other text (the empty text included)
// and kErrOverflow for a number beyond the range of a double.
bool ToBoolean(QStringView text);

// A number rounded to the nearest integer, ties to even, as a 16-bit value.
// Throws kErrTypeMismatch for text that is no number, kErrOverflow outside
// -32768..32767.
qint16 ToInteger(QStringView text);

// The same into 32 bits.
qint32 ToLong(QStringView text);

// A number as single precision; kErrOverflow beyond its range.
float ToSingle(QStringView text);

// Text forms written by the savers.
QString BooleanText(bool value);   // "True" / "False"
QString NumberText(qint64 value);  // "-1", "4800"
QString SingleText(float value);   // shortest decimal text, "." as decimal point
