#pragma once
// The APRS information fields the program transmits, built as plain text:
// position, positionless weather, status, object and the message family,
// with the small encoders they share. Pure functions; nothing here touches a
// link or a window.
//
// A value that cannot be written in its field (a latitude beyond 90, a
// number wider than its field, a PHG digit beyond 9) raises
// PacketFieldError; a comment that makes the position or object report too
// long raises CommentTooLongError, whose text is the message the sender
// shows.

#include <QDateTime>
#include <QTimeZone>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/RuntimeError.h"

// A value that does not fit its field.
class PacketFieldError : public RuntimeError {
 public:
  explicit PacketFieldError(const std::string& what) : RuntimeError(kErrOverflow, what) {}
};

// Extension and comment together longer than kMaxCommentLength.
class CommentTooLongError : public RuntimeError {
 public:
  CommentTooLongError();
};

inline constexpr int kMaxCommentLength = 43;
inline const QString kCommentTooLongMessage =
    QStringLiteral("Comment can not be longer than 43 characters!");

// While s is shorter than width: "-0" replaces a leading "-", else "0" goes in
// front. Never cuts a longer text.
void PadString(QString& s, int width);

// PHG digit codes (48 plus the digit): power n with n*n >= watts (n >= 1),
// height h with 10*2^h >= feet, directivity d with 45*d >= degrees. These
// follow the formula past the digit 9; PhgText refuses such codes.
int PowerCode(int watts);
int HeightCode(qint32 feet);
int DirCode(int degrees);

// Symbol characters by list index: primary table "/" and alternate table
// "\"; ")" for any index not in the list.
QString SymbolCode(int index);
QString ObjectSymbolCode(int index);
// The captions of the two lists, in list order.
const QStringList& PositionSymbolCaptions();
const QStringList& ObjectSymbolCaptions();

// Degrees and minutes: "DDMM.mm" and the hemisphere letter ("4600.00N"),
// "DDDMM.mm" and the letter ("00030.00W"). Minutes rounded to hundredths,
// halves to even; "." whatever the locale. PacketFieldError beyond 90 or 180
// degrees or for a value that is not finite.
QString LatitudeText(double latitude);
QString LongitudeText(double longitude);

// "PHG" and the four digits; PacketFieldError when a digit lies outside 0..9.
QString PhgText(int watts, qint32 feet, int gainDb, int directivity);

struct PositionValues {
  double latitude = 0;
  double longitude = 0;
  int symbolIndex = -1;
  qint32 altitude = 0;
  int power = 0;           // watts
  qint32 height = 0;       // feet
  int gain = 0;            // dB, 0..9
  int directivity = 0;     // degrees, 0 = omni
  bool courseSpeed = false;
  int course = 0;          // degrees
  int speedKnots = 0;
  QString comment;
};

// "!", latitude, "/", longitude, symbol character.
QString PositionPart(double latitude, double longitude, int symbolIndex);
// Course/speed when set, else PHG when power and height are both non-zero;
// then "/A=" and the altitude (6 wide) when it is not 0.
QString PositionExtension(const PositionValues& v);
// The whole position report; CommentTooLongError when extension and comment
// exceed 43 characters.
QString PositionReport(const PositionValues& v);

// Weather values; an empty value leaves its field as dots.
struct WeatherValues {
  std::optional<int> windDir, windSpeed, gust, temperature;
  std::optional<int> rain1, rain24, rain12;
  std::optional<int> humidity;  // percent; 100 or more, and 0, are written "00"
  std::optional<int> pressure;  // tenths of a millibar
};

// "_", the UTC month, day, hour and minute, then c s g t r p P h b at their
// fixed widths. PacketFieldError for a value that does not fit.
QString WeatherReport(const WeatherValues& v, const QDateTime& utc);

// ">" and the text.
QString StatusReport(const QString& text);

struct ObjectValues {
  QString name;            // 1 to 9 characters
  bool live = true;        // "*" live, "_" killed
  double latitude = 0;
  double longitude = 0;
  int symbolIndex = -1;    // object list
  qint32 altitude = 0;
  QString comment;
};

// ";", the name padded to 9, "*" or "_", the UTC day, hour and minute with
// "z", the position with the alternate table, "/A=" altitude when not 0, the
// comment. CommentTooLongError when altitude group and comment exceed 43.
QString ObjectReport(const ObjectValues& v, const QDateTime& utc);


// A number rounded to a whole number, halves to even.
qint64 RoundEven(double value);
