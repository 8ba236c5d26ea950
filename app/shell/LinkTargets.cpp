/*
 * Fills the ReportTargets that report sinks write to with the main window's store, tree, map and
 * callbacks. The radio and APRS-IS variants copy that set and add their own raw-data hook. Every
 * callback captures the form by reference, so the form must outlive the targets.
 */
#include "shell/LinkTargets.h"

#include <QLineEdit>

#include "core/Sound.h"
#include "links/RawDataWindows.h"
#include "map/Tracks.h"
#include "messaging/MessageTraffic.h"
#include "shell/frmMain.h"

ReportTargets MainWindowReportTargets(frmMain& form) {
  ReportTargets t;
  t.stations = &form.stores.Stations();
  t.tree = form.tvStationList;
  t.phgRanges = &form.stores.PhgRanges();
  t.map = form.mpCtrl;
  t.addTrackPoint = [&form](const QString& source, const QString& call, const mapctl::Pushpin& pin,
                            const mapctl::Location& loc, const QString& symbol) {
    AddTrackPoint(form.stores.TrackPins(), form.stores.TrackLines(), source, call, pin, loc,
                  symbol);
  };
  // The label state is passed on as a plain int.
  t.trackedLabelState = [&form] { return int(form.mapDoc.TrackedLabelState()); };
  t.showMapView = [&form] { form.ShowMapView(); };
  t.playSound = [](const QString& path) { PlaySound(path); };
  t.aprsMsg = [&form](const QString& source, const QString& call, const QString& dest,
                      const QString& via, const QString& recipient, const QString& text,
                      const QString& id) {
    // Messages are dropped while the form has no Traffic object.
    if (form.Traffic) form.Traffic->ReportAprsMsg(source, call, dest, via, recipient, text, id);
  };
  return t;
}

ReportTargets RadioReportTargets(frmMain& form) {
  ReportTargets t = MainWindowReportTargets(form);
  // A raw radio line goes to the TNC raw-data window and also replaces the packet box's text.
  t.rawData = [&form](const QString& line) {
    form.RawData->TncRawData(line);
    form.txtPacket->setText(line);
  };
  return t;
}

ReportTargets ServerReportTargets(frmMain& form) {
  ReportTargets t = MainWindowReportTargets(form);
  // A raw APRS-IS line goes only to the TCP raw-data window.
  t.rawData = [&form](const QString& line) { form.RawData->TcpRawData(line); };
  return t;
}
