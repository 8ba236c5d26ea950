// Settings the operator confirms in the settings dialog and the link dialogs
// reach the settings file at once, not only at exit.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "ListFixture.h"
#include "links/GpsLink.h"
#include "links/commDialog.h"
#include "shell/frmOptions.h"
#include "links/frmTcp.h"

namespace {

using SettingsAtOnceTest = ListFixture;

// Reads the file straight from disk, or returns empty if it cannot be opened. A match therefore
// proves the value was written, not just held in memory.
QByteArray StoredBytes() {
  QFile f(CurrentSettingsStore().FileName());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each case fills in a dialog and confirms it, then looks for one line in the stored file. The
// call typed as n0call-9 is expected back as N0CALL-9.
TEST_F(SettingsAtOnceTest, ConfirmedDialogsAreStoredAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> confirm;
    QByteArray stored;
  };
  const Case cases[] = {
      {"settings",
       [&] {
         w().mnuViewOptions->trigger();
         frmOptions* d = w().frmOptionsForm;
         // An ASSERT inside the lambda returns only from the lambda. A missing dialog therefore
         // skips the remaining steps, and the stored-line check then fails.
         ASSERT_NE(d, nullptr);
         d->txtCall->setText("n0call-9");
         d->HandleCommand("Save");
       },
       "Call=N0CALL-9"},
      {"GPS",
       [&] {
         frmGps d(w().links, &w());
         d.cboPort->setEditText("/dev/ttyGPS7");
         d.cboBaud->setCurrentIndex(0);
         d.HandleCommand("Connect");
       },
       "GPSPort=/dev/ttyGPS7"},
      {"APRS-IS",
       [&] {
         frmTcp d(&w());
         d.cboServer->setEditText("127.0.0.7");
         d.cboPort->setEditText("14580");
         d.HandleCommand("Connect");
       },
       "PrimaryServer=127.0.0.7"},
      {"TNC",
       [&] {
         commDialog d(w().links, &w());
         d.cboConnect->setCurrentIndex(1);
         d.txtSocketAddress->setText("127.0.0.8");
         d.txtSocketPort->setText("8000");
         d.HandleCommand("Connect");
       },
       "SocketAddress=127.0.0.8"},
  };
  // SCOPED_TRACE names the case in any failure from the checks below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.confirm();
    EXPECT_TRUE(StoredBytes().contains(c.stored));
  }
}

}  // namespace
