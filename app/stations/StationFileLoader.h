#pragma once
// Station-file loading: the lines of a file replayed through an engine object
// of its own (`aprsfl`), whose reports reach the file-source handlers ("FL").
//
// The file is read on a pool thread; then a timer feeds one line per tick,
// the ticks spaced by the chosen delay (at delay 0, the lines of a few
// milliseconds per tick), so the window answers input between ticks without
// pumping events itself.
// Stop() ends a load at once; so do Start() (before a new load), the
// loader's destruction, clearing the loading flag and unloading the "FL"
// root (both seen before the next line). Lines the engine would cut (over kMaxStationLine
// bytes) are skipped.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "bus/Proxies.h"
#include "core/EngineLink.h"
#include "stations/ReportSink.h"

class QProgressBar;
class QWidget;

// The longest line the engine takes whole, in bytes as sent.
inline constexpr int kMaxStationLine = 389;

// The lines of a station file's text as they are fed: empty lines and lines
// holding a NUL dropped, spaces around each line removed.
QStringList StationFileLines(const QString& text);
// True when the line is fed (not longer than the engine takes).
bool FitsEngineLine(const QString& line);

struct StationFileTargets {
  ReportTargets reports;              // where the file's reports go
  bool* loadingFlag = nullptr;        // the window's FileLoading
  QProgressBar* progress = nullptr;
  QWidget* packetBox = nullptr;       // the last-packet box the progress replaces
  QWidget* owner = nullptr;           // owner of the failure message
};

class StationFileLoader : public QObject {
  Q_OBJECT
 public:
  using Holder = EngineLink<kbus::Aprsparser, talvero::IAprsparserEvents>;

  explicit StationFileLoader(StationFileTargets targets, QObject* parent = nullptr);
  ~StationFileLoader() override;

  // Builds the "FL" root when missing, sets the loading flag and has the
  // file read while the window goes on; then feeds its lines `delayMs` apart
  // (0: as fast as the window allows). A running load is stopped first. A
  // file without lines ends the load without a message; a file that cannot
  // be read, an engine object that cannot be created or a failing line ends
  // it with the message "Stations load failed!"; the lines fed before stay.
  void Start(const QString& path, int delayMs);
  // Ends a running load after the line being fed; no message.
  void Stop();
  bool Running() const { return running_; }
  int LinesFed() const { return fed_; }

  ReportSink& Events() { return *events_; }

 private:
  std::unique_ptr<ReportSink> events_;  // declared before aprsfl: outlives it

 public:
  // The engine object of the running load.
  Holder aprsfl;

  // Shows the failure message (modal); tests may replace it.
  std::function<void(const QString& text)> ShowMessage;

 private:
  // The file's lines (or its failure) for the load numbered `load`.
  void Read(quint64 load, QStringList lines, bool failed);
  void Tick();
  // A stop command cleared the loading flag, or the file's root is gone.
  bool StopAsked() const;
  void Finish(bool failed);

  StationFileTargets t_;
  QTimer timer_;
  QStringList lines_;
  quint64 load_ = 0;  // the number of the latest load
  int delayMs_ = 0;
  int next_ = 0;
  int fed_ = 0;
  bool running_ = false;
  bool feeding_ = false;
  // The window's time per line fed at delay 0, so far (0: not known yet).
  double lineNs_ = 0;
};

// Adds the "FL" root and its four folders (not sorted) when the tree has no
// "FL" root.
void AddFileRoot(StationTreeView& tree);
