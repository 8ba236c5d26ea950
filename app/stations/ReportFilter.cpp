/*
 * Compiles the filter lists' wildcard patterns into tokens and matches whole values by
 * backtracking to the last star. A report's fate is then decided in a fixed order: destination
 * list, reject list, tracked list, accept list, and a range around a centre. RejectReport takes
 * the source's flags from vars::frmFilter, runs Decide and turns a thrown std::exception into
 * acceptance. The overloads without a map measure on the active map of the control held by
 * SetReportFilterMap; ReportFilterOn and SetReportFilterOn read and set the per-source switches.
 */
#include "stations/ReportFilter.h"

#include <MapControl.h>
#include <MapDocument.h>

#include <QPointer>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "CaughtFailure.h"

#include <cmath>
#include <exception>
#include <optional>
#include <vector>

namespace {

// One element of a compiled pattern; every element but Star matches exactly
// one character.
struct PatternToken {
  // Star only marks a place in the pattern; Match handles it and never asks Matches about it.
  enum Kind { Literal, Any, Digit, Star, Set } kind = Literal;
  QChar ch;                                // Literal
  std::vector<std::pair<QChar, QChar>> ranges;  // Set: inclusive ranges
  bool negate = false;                     // Set: "[!...]"

  bool Matches(QChar c) const {
    switch (kind) {
      case Literal: return c == ch;
      case Any: return true;
      case Digit: return c >= u'0' && c <= u'9';
      case Set: {
        bool in = false;
        for (const auto& [lo, hi] : ranges)
          if (c >= lo && c <= hi) {
            in = true;
            break;
          }
        // Comparing against negate flips the answer for "[!...]". An empty "[]" matches no
        // character, while "[!]" matches any one.
        return in != negate;
      }
      case Star: return false;
    }
    return false;
  }
};

// Compiles a pattern; nullopt when it is malformed.
std::optional<std::vector<PatternToken>> Compile(QStringView pattern) {
  std::vector<PatternToken> tokens;
  const qsizetype n = pattern.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = pattern[i];
    PatternToken t;
    if (c == u'?') {
      t.kind = PatternToken::Any;
    } else if (c == u'*') {
      // A run of stars collapses into one token, since "**" matches the same values as "*".
      if (!tokens.empty() && tokens.back().kind == PatternToken::Star) continue;
      t.kind = PatternToken::Star;
    } else if (c == u'#') {
      t.kind = PatternToken::Digit;
    } else if (c == u'[') {
      t.kind = PatternToken::Set;
      qsizetype j = i + 1;
      if (j < n && pattern[j] == u'!') {
        t.negate = true;
        ++j;
      }
      // The list starts after any "!", so in "[!-A]" the "-" counts as a plain character.
      const qsizetype first = j;
      bool closed = false;
      while (j < n) {
        const QChar a = pattern[j];
        if (a == u']') {
          closed = true;
          break;
        }
        // "a-b" is a range unless the "-" stands at the start or the end.
        if (j + 2 < n && pattern[j + 1] == u'-' && pattern[j + 2] != u']' &&
            !(a == u'-' && j == first)) {
          const QChar b = pattern[j + 2];
          // A range written high to low, such as "[Z-A]", makes the whole pattern malformed.
          if (b < a) return std::nullopt;
          t.ranges.emplace_back(a, b);
          j += 3;
        } else {
          // A single character, including a "-" at the start or just before "]", is stored as a
          // range one character wide.
          t.ranges.emplace_back(a, a);
          ++j;
        }
      }
      // An unclosed bracket, as in "AB[C", makes the pattern malformed.
      if (!closed) return std::nullopt;
      // i is left on the closing "]", and the loop's ++i moves past it.
      i = j;
    } else {
      t.kind = PatternToken::Literal;
      t.ch = c;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Whole-value match with backtracking to the last star.
bool Match(QStringView value, const std::vector<PatternToken>& tokens) {
  // starP and starI remember the last star and where in the value it began. On a mismatch the star
  // takes one more character and matching resumes right after it. Example: value "AB1" with tokens
  // "*", "#": "#" fails on "A", then on "B", and matches "1" once the star has taken both, so p
  // reaches m.
  const size_t m = tokens.size();
  const qsizetype n = value.size();
  size_t p = 0;
  qsizetype i = 0;
  std::optional<size_t> starP;
  qsizetype starI = 0;
  while (i < n) {
    if (p < m && tokens[p].kind == PatternToken::Star) {
      starP = p++;
      starI = i;
    } else if (p < m && tokens[p].Matches(value[i])) {
      ++p;
      ++i;
    } else if (starP) {
      p = *starP + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (p < m && tokens[p].kind == PatternToken::Star) ++p;
  return p == m;
}

// A QPointer becomes null when its control is destroyed, so FilterMap gives nullptr instead of a
// dangling map.
QPointer<mapctl::MapControl> filterMap;

const mapctl::MapDocument* FilterMap() { return filterMap ? filterMap->activeMap() : nullptr; }

bool IsSet(const StringTable& texts, const QString& key) { return !texts.Item(key).isEmpty(); }

// acceptTracked comes from the dialog's "tracked" flag. rejectPositionless comes from its "apply"
// flag and decides reports without a usable position while a range is set.
struct Flags {
  bool acceptTracked;
  bool rejectPositionless;
};

// Any other source gets nullopt, and RejectReport keeps the report.
std::optional<Flags> SourceFlags(const QString& source) {
  const frmFilterVars& f = vars::frmFilter;
  if (source == u"RF") return Flags{f.bRFTracked, f.bRFFilterApply};
  if (source == u"TCP") return Flags{f.bTCPTracked, f.bTCPFilterApply};
  if (source == u"FL") return Flags{f.bFLTracked, f.bFLFilterApply};
  return std::nullopt;
}

// The -1000 of a report without a position fails both tests.
bool ValidPosition(double lat, double lon) { return std::fabs(lat) <= 90 && std::fabs(lon) <= 180; }

// The decision; a failure inside throws and the caller accepts.
bool Decide(const QString& source, const Flags& flags, const mapctl::MapDocument* map,
            const QString& call, const QString& dest, double lat, double lon) {
  const StringTable& texts = FilterTexts[source];
  const StringTable& tracked = TrackedStations[source];
  const QString upperCall = call.toUpper();
  bool reject = false;

  const QString subnet = texts.Item(FilterKey(source, QStringLiteral("Dest")));
  // A set destination list that the upper-cased destination misses drops the report at once,
  // before any accept list can keep it.
  if (!subnet.isEmpty() && !MatchesPatternList(dest.toUpper(), subnet)) return true;

  const QString rejectList = texts.Item(FilterKey(source, QStringLiteral("Reject")));
  // The reject list outranks the tracked and accept lists.
  if (!rejectList.isEmpty() && MatchesPatternList(upperCall, rejectList)) return true;

  // The tracked list counts only when it is not empty. A tracked call is kept at once; any other
  // call is rejected for now, but a later test can still keep it.
  if (flags.acceptTracked && !tracked.IsEmpty()) {
    if (tracked.Exists(TrackedCall(call))) return false;
    reject = true;
  }

  const QString acceptList = texts.Item(FilterKey(source, QStringLiteral("Call")));
  if (!acceptList.isEmpty()) {
    if (MatchesPatternList(upperCall, acceptList)) return false;
    reject = true;
  }

  const QString rangeKey = FilterKey(source, QStringLiteral("Range"));
  const QString latKey = FilterKey(source, QStringLiteral("Lat"));
  const QString lonKey = FilterKey(source, QStringLiteral("Lon"));
  // The range test needs all three texts to be set; when one is missing it is skipped and the
  // provisional rejection decides.
  if (IsSet(texts, rangeKey) && IsSet(texts, latKey) && IsSet(texts, lonKey)) {
    const std::optional<double> range = ParseNumber(texts.Item(rangeKey));
    const std::optional<double> centreLat = ParseNumber(texts.Item(latKey));
    const std::optional<double> centreLon = ParseNumber(texts.Item(lonKey));
    // A text that is not a number throws, and RejectReport keeps the report.
    if (!range || !centreLat || !centreLon) throw std::invalid_argument("range text");
    if (ValidPosition(lat, lon) && ValidPosition(*centreLat, *centreLon)) {
      if (!map) throw std::invalid_argument("no map");
      const double d = map->distance(map->location(lat, lon, 0), map->location(*centreLat, *centreLon, 0));
      // The range test decides on its own and overrides any provisional rejection. Example: with
      // range 50, distances 49.9 and 50 are kept and 50.1 is dropped; a NaN distance is dropped
      // too.
      return !(*range >= d);
    }
    // When the report or the centre has no valid position, only the "apply" flag decides; the
    // provisional rejection is ignored.
    return flags.rejectPositionless;
  }
  // Without a range test, a miss on the tracked or accept list drops the report; otherwise it is
  // kept.
  return reject;
}

}  // namespace

bool MatchesPattern(QStringView value, QStringView pattern, bool* malformed) {
  const auto tokens = Compile(pattern);
  // malformed is set before returning, so callers can tell a malformed pattern from one that does
  // not match.
  if (malformed) *malformed = !tokens;
  return tokens && Match(value, *tokens);
}

bool MatchesPatternList(const QString& value, const QString& list) {
  // Runs of spaces give empty pieces, which are skipped; trimmed also removes other whitespace
  // around a piece.
  for (const QString& piece : list.split(u' ', Qt::SkipEmptyParts)) {
    bool malformed = false;
    if (MatchesPattern(value, piece.trimmed(), &malformed)) return true;
    // A malformed piece ends the scan: with the list "A[ B" and the value "B", the answer is false
    // without "B" being tried.
    if (malformed) return false;
  }
  return false;
}

bool RejectReport(const QString& source, const mapctl::MapDocument* map, const QString& call,
                  const QString& dest, double lat, double lon) {
  const std::optional<Flags> flags = SourceFlags(source);
  // A source without flags is kept without looking at any list.
  if (!flags) return false;
  try {
    return Decide(source, *flags, map, call, dest, lat, lon);
  } catch (const std::exception&) {
    kcommon::LogCaughtFailure("applying a report filter (the report is kept)");
    return false;
  }
}

void FilterRfReport(const mapctl::MapDocument* map, const QString& call, const QString& dest,
                    double lat, double lon, bool& reject) {
  // The map is passed on unchanged. A null map with a range set and both positions valid throws
  // inside Decide, and the report is kept.
  reject = RejectReport(QStringLiteral("RF"), map, call, dest, lat, lon);
}

void FilterTcpReport(const mapctl::MapDocument* map, const QString& call, const QString& dest,
                     double lat, double lon, bool& reject) {
  reject = RejectReport(QStringLiteral("TCP"), map, call, dest, lat, lon);
}

void FilterFlReport(const mapctl::MapDocument* map, const QString& call, const QString& dest,
                    double lat, double lon, bool& reject) {
  reject = RejectReport(QStringLiteral("FL"), map, call, dest, lat, lon);
}

void FilterRfReport(const QString& call, const QString& dest, double lat, double lon, bool& reject) {
  FilterRfReport(FilterMap(), call, dest, lat, lon, reject);
}

void FilterTcpReport(const QString& call, const QString& dest, double lat, double lon, bool& reject) {
  FilterTcpReport(FilterMap(), call, dest, lat, lon, reject);
}

void FilterFlReport(const QString& call, const QString& dest, double lat, double lon, bool& reject) {
  FilterFlReport(FilterMap(), call, dest, lat, lon, reject);
}

// Passing nullptr clears the control, and the range test then cannot measure.
void SetReportFilterMap(mapctl::MapControl* control) { filterMap = control; }

bool ReportFilterOn(const QString& source) {
  const frmFilterVars& f = vars::frmFilter;
  if (source == u"RF") return f.bRFFilterOn;
  if (source == u"TCP") return f.bTCPFilterOn;
  if (source == u"FL") return f.bFLFilterOn;
  return false;
}

void SetReportFilterOn(const QString& source, bool on) {
  frmFilterVars& f = vars::frmFilter;
  if (source == u"RF") f.bRFFilterOn = on;
  else if (source == u"TCP") f.bTCPFilterOn = on;
  else if (source == u"FL") f.bFLFilterOn = on;
}

// The source is lower-cased: FilterKey("RF", "Dest") is "rfFilterDest".
QString FilterKey(const QString& source, const QString& item) {
  return source.toLower() + QStringLiteral("Filter") + item;
}
