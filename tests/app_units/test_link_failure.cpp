// The failure texts of the links: the cause a failed engine call carries,
// and what to check.
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

#include "bus/Client.h"
#include "bus/RuntimeError.h"
#include "links/LinkFailure.h"

namespace {

const QString kMethod = "Method 'OpenServer' of object 'Talvero.IAprsparser' failed";

TEST(LinkFailure, TheCauseAndWhatToCheckFollowTheText) {
  const struct {
    LinkKind link;
    const char* text;
    kcommon::Cause cause;
    QString shown;
  } rows[] = {
      {LinkKind::AprsServer, "APRS server connection failed", {"ETIMEDOUT", "Connection timed out"},
       "APRS server connection failed: Connection timed out (check the network connection and the server name)"},
      {LinkKind::AprsServer, "APRS server connection failed",
       {"EAI_AGAIN", "Temporary failure in name resolution"},
       "APRS server connection failed: Temporary failure in name resolution (check the network connection and "
       "the server name)"},
      {LinkKind::AgwEngine, "TNC connection failed", {"EAI_NONAME", "Name or service not known"},
       "TNC connection failed: Name or service not known (check the address)"},
      {LinkKind::SerialTnc, "TNC connection failed", {"EACCES", "Permission denied"},
       "TNC connection failed: Permission denied (check your right to use the port (group dialout))"},
      {LinkKind::Gps, "GPS connection failed", {"ENOENT", "No such file or directory"},
       "GPS connection failed: No such file or directory (check the port name and that the GPS receiver is "
       "plugged in)"},
      // a cause without advice for this link: the cause alone
      {LinkKind::AprsServer, "APRS server connection failed", {"EACCES", "Permission denied"},
       "APRS server connection failed: Permission denied"},
      // the causes the bus client finds itself name the server
      // (a server that cannot be started: the rest is told in a box)
      {LinkKind::AprsServer, "APRS server connection failed",
       {kbus::kCauseNotStarted, "The name Talvero.Aprsparser was not provided by any .service files"},
       "APRS server connection failed: the APRS engine could not be started"},
      {LinkKind::Gps, "GPS connection failed",
       {kbus::kCauseNotStarted, "The name Nimbrel.Device was not provided"},
       "GPS connection failed: the GPS reader could not be started"},
      {LinkKind::Gps, "GPS connection error", {kbus::kCauseServerEnded, ""},
       "GPS connection error: the GPS reader ended (the next connect starts it again)"},
      {LinkKind::AgwEngine, "AGW connection failed", {kbus::kCauseServerStuck, ""},
       "AGW connection failed: the APRS engine does not answer (it may be stopped or busy; the next connect "
       "starts a new one once it has ended)"},
      {LinkKind::AprsServer, "APRS server connection failed", {"WINDOW_STUCK", "the window did not answer for 60 s"},
       "APRS server connection failed: the window did not answer for 60 s (the server stopped sending to a "
       "window that did not take what it sent)"},
      // no cause: the text as it was
      {LinkKind::AprsServer, "APRS server connection failed", {}, "APRS server connection failed"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cause.key);
    EXPECT_EQ(FailureText(r.link, r.text, r.cause), r.shown);
  }
}

TEST(LinkFailure, InsideACatchTheErrorsOwnCauseIsRead) {
  try {
    throw RuntimeError(kbus::kEFail, kMethod.toStdString(), {"ECONNREFUSED", "Connection refused"});
  } catch (...) {
    EXPECT_EQ(FailureText(LinkKind::AgwEngine, "TNC connection failed"),
              "TNC connection failed: Connection refused (check the address and port, and that the AGW Packet "
              "Engine runs)");
  }
  // Words in the error's text are not read as a cause.
  try {
    throw RuntimeError(kbus::kEFail, (kMethod + ": Connection refused [ECONNREFUSED]").toStdString());
  } catch (...) {
    EXPECT_EQ(FailureText(LinkKind::AprsServer, "APRS server connection failed"), "APRS server connection failed");
  }
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(FailureText(LinkKind::AprsServer, "APRS server connection failed"), "APRS server connection failed");
  }
  EXPECT_EQ(FailureText(LinkKind::AprsServer, "APRS server connection failed"), "APRS server connection failed");
}

// A server program that cannot be started: one box for each program in the
// window's life, with the system's answer and what to check; none for any
// other cause.
TEST(LinkFailure, AServerThatCannotBeStartedIsToldOnceInABox) {
  QWidget window;
  const kcommon::Cause engine{kbus::kCauseNotStarted,
                              "The name Talvero.Aprsparser was not provided by any .service files"};
  const kcommon::Cause reader{kbus::kCauseNotStarted,
                              "The name Nimbrel.Device was not provided by any .service files"};
  const struct {
    LinkKind link;
    kcommon::Cause cause;
    bool told;
  } rows[] = {
      {LinkKind::AprsServer, {"ECONNREFUSED", "Connection refused"}, false},
      {LinkKind::AprsServer, {kbus::kCauseServerStuck, ""}, false},
      {LinkKind::AprsServer, engine, true},
      {LinkKind::AprsServer, engine, false},  // a reconnect fails again
      {LinkKind::AgwEngine, engine, false},   // the other link of the same engine
      {LinkKind::SerialTnc, engine, false},
      {LinkKind::Gps, reader, true},
      {LinkKind::Gps, reader, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.link));
    EXPECT_EQ(TellNotStarted(window, r.link, r.cause), r.told);
  }
  const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>("NotStarted");
  ASSERT_EQ(boxes.size(), 2);
  for (QMessageBox* box : boxes) {
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
  }
  EXPECT_EQ(boxes[0]->text(),
            "The APRS engine (Talvero) could not be started, so the TNC and APRS server links cannot "
            "connect.\n\n"
            "The system said: The name Talvero.Aprsparser was not provided by any .service files\n\n"
            "Check that scripts/run registered it.");
  EXPECT_EQ(boxes[1]->text(),
            "The GPS reader (Nimbrel) could not be started, so the GPS link cannot connect.\n\n"
            "The system said: The name Nimbrel.Device was not provided by any .service files\n\n"
            "Check that scripts/run registered it.");
  // Another window (another run) is told again.
  QWidget next;
  EXPECT_TRUE(TellNotStarted(next, LinkKind::SerialTnc, engine));
}

}  // namespace
