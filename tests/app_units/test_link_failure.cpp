// The failure texts of the links: the cause a failed engine call carries,
// and what to check.
#include <gtest/gtest.h>

#include "bus/RuntimeError.h"
#include "links/LinkFailure.h"

namespace {

const QString kMethod = "Method 'OpenServer' of object 'Talvero.IAprsparser' failed";

TEST(LinkFailure, TheCauseAndWhatToCheckFollowTheText) {
  const struct {
    LinkKind link;
    const char* text;
    QString error;
    QString shown;
  } rows[] = {
      {LinkKind::AprsServer, "APRS server connection failed", kMethod + ": Connection timed out [ETIMEDOUT]",
       "APRS server connection failed: Connection timed out (check the network connection and the server name)"},
      {LinkKind::AprsServer, "APRS server connection failed",
       kMethod + ": Temporary failure in name resolution [EAI_AGAIN]",
       "APRS server connection failed: Temporary failure in name resolution (check the network connection and "
       "the server name)"},
      {LinkKind::AgwEngine, "TNC connection failed", kMethod + ": Name or service not known [EAI_NONAME]",
       "TNC connection failed: Name or service not known (check the address)"},
      {LinkKind::SerialTnc, "TNC connection failed", kMethod + ": Permission denied [EACCES]",
       "TNC connection failed: Permission denied (check your right to use the port (group dialout))"},
      // a cause without advice for this link: the cause alone
      {LinkKind::AprsServer, "APRS server connection failed", kMethod + ": Permission denied [EACCES]",
       "APRS server connection failed: Permission denied"},
      // no cause: the text as it was
      {LinkKind::AprsServer, "APRS server connection failed", kMethod, "APRS server connection failed"},
      {LinkKind::SerialTnc, "TNC connection failed", "The object has been released", "TNC connection failed"},
      {LinkKind::SerialTnc, "TNC connection failed", "", "TNC connection failed"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.error.toStdString());
    EXPECT_EQ(FailureText(r.link, r.text, r.error), r.shown);
  }
}

TEST(LinkFailure, InsideACatchTheErrorBeingHandledIsRead) {
  try {
    throw kbus::RuntimeError(kbus::kEFail, (kMethod + ": Connection refused [ECONNREFUSED]").toStdString());
  } catch (...) {
    EXPECT_EQ(FailureText(LinkKind::AgwEngine, "TNC connection failed"),
              "TNC connection failed: Connection refused (check the address and port, and that the AGW Packet "
              "Engine runs)");
  }
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(FailureText(LinkKind::AprsServer, "APRS server connection failed"), "APRS server connection failed");
  }
  EXPECT_EQ(FailureText(LinkKind::AprsServer, "APRS server connection failed"), "APRS server connection failed");
}

}  // namespace
