/*
 * Collects save failures in one process-wide list so they can be told together, and formats them
 * either as the text of one box or as single stderr lines. NoteSaveFailure appends to the list and
 * sets a flag that TakeSaveFailures does not clear, so AnySaveFailed still answers true after the
 * list was taken.
 */
#include "core/SaveFailures.h"

#include <utility>

namespace {

struct Noted {
  QList<SaveFailure> failures;
  bool any = false;
};
Noted& Failures() {
  static Noted n;
  return n;
}

// Newlines become blanks so a multi-line reason fits on one stderr line.
QString OneLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

}  // namespace

void NoteSaveFailure(SaveFailure failure) {
  Failures().failures.append(std::move(failure));
  Failures().any = true;
}

QList<SaveFailure> TakeSaveFailures() { return std::exchange(Failures().failures, {}); }

bool AnySaveFailed() { return Failures().any; }

QString SaveFailureText(const QList<SaveFailure>& failures) {
  QStringList parts;
  for (const SaveFailure& f : failures) {
    QString part = f.what + QStringLiteral("\n") + f.reason;
    if (!f.unsaved.isEmpty()) part += QStringLiteral("\n") + f.unsaved;
    parts.append(part);
  }
  return parts.join(QStringLiteral("\n\n"));
}

QString SaveFailureLine(const SaveFailure& f) {
  QString what = OneLine(f.what);
  // E.g. "The settings could not be saved to /p/x.ini." becomes "the settings could not be saved
  // to /p/x.ini", which then sits between the prefix and ": reason".
  if (what.endsWith(QLatin1Char('.'))) what.chop(1);
  if (!what.isEmpty()) what[0] = what[0].toLower();
  QString line = QStringLiteral("Kestrova: ") + what + QStringLiteral(": ") + OneLine(f.reason);
  if (!f.unsaved.isEmpty()) line += QStringLiteral(" (") + OneLine(f.unsaved) + QStringLiteral(")");
  return line;
}
