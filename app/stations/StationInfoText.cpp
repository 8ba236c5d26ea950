/*
 * Builds the multi-line note for one station from its stored record. The lines are: source and
 * received value, an optional path, the position with degree signs, optional motion and antenna
 * lines, and an optional comment. Each item is read by name through one lambda, and optional lines
 * are dropped when they come out empty.
 */
#include "StationInfoText.h"

#include <QStringList>

namespace {

// Trims blanks only (not tabs or other white space).
QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.mid(b, e - b);
}

QString Cut(const QString& s, int width) {
  // A longer string keeps `width` characters plus "...", so a 30-character path becomes 22 + 3 =
  // 25 characters.
  return s.size() > width ? s.left(width) + QStringLiteral("...") : s;
}

QString WithUnit(const QString& value, const QString& unit) {
  // An empty value drops its unit as well, so an absent item adds no label.
  return value.isEmpty() ? QString() : value + unit;
}

}  // namespace

QString StationInfoText(const StationStore& stations, const QString& source,
                        const QString& call) {
  // When no record is found, this default record is used instead, so every item reads empty but
  // the first line and the position line still appear.
  static const StationRecord kEmpty;
  const StationRecord* found = FindStation(stations, source, call);
  const StationRecord& r = found ? *found : kEmpty;
  auto v = [&r](const char* key) { return r.Item(QLatin1String(key)); };

  const QString deg = QStringLiteral("\u00B0");
  QStringList lines;
  lines << source + QStringLiteral(", ") + v("PositionReceived");
  const QString path = Cut(v("PositionPath"), 22);
  if (!path.isEmpty()) lines << path;
  lines << v("Lat") + deg + QStringLiteral(", ") + v("Lon") + deg;
  const QString motion = TrimBlanks(WithUnit(v("Alt"), QStringLiteral(" ft, ")) +
                                    WithUnit(v("Speed"), QStringLiteral(" mph, ")) +
                                    WithUnit(v("Course"), deg));
  if (!motion.isEmpty()) lines << motion;
  const QString phg = TrimBlanks(WithUnit(v("Power"), QStringLiteral(" watts, ")) +
                                 WithUnit(v("Height"), QStringLiteral(" ft, ")) +
                                 WithUnit(v("Gain"), QStringLiteral(" db, ")) + v("Directivity"));
  if (!phg.isEmpty()) lines << phg;
  const QString comment = TrimBlanks(Cut(v("Comment"), 25));
  if (!comment.isEmpty()) lines << comment;
  return lines.join(QStringLiteral("\r\n"));
}
