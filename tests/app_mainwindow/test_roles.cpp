// The window's shared state as roles: a setter tells a change once, and the
// window follows what its roles tell.

#include <QAction>
#include <QSignalSpy>

#include <functional>

#include "ListFixture.h"
#include "map/LinkState.h"
#include "map/MapDocumentState.h"
#include "map/OwnFix.h"

namespace {

// Each case pairs a setter with its getter through member pointers, so one loop checks all six
// flags, and a fresh LinkState per case keeps each spy's count starting from zero.
TEST(LinkStateTest, ASetterTellsAChangeOnce) {
  struct Case {
    const char* name;
    void (LinkState::*set)(bool);
    bool (LinkState::*flag)() const;
  };
  const Case cases[] = {
      {"serial", &LinkState::SetSerialConnected, &LinkState::bSerialConnected},
      {"socket", &LinkState::SetSocketConnected, &LinkState::bSocketConnected},
      {"server", &LinkState::SetServerConnected, &LinkState::bServerConnected},
      {"gps", &LinkState::SetGpsConnected, &LinkState::bGpsConnected},
      {"wx", &LinkState::SetWxConnected, &LinkState::bWxConnected},
      {"login", &LinkState::SetLoginSent, &LinkState::bLoginSent},
  };
  for (const Case& c : cases) {
    LinkState links;
    // Setting true twice must count one change, so a repeated equal value stays silent; the switch
    // back to false brings the count to 2.
    QSignalSpy changed(&links, &LinkState::changed);
    (links.*c.set)(true);
    (links.*c.set)(true);
    EXPECT_TRUE((links.*c.flag)()) << c.name;
    EXPECT_EQ(changed.count(), 1) << c.name;
    (links.*c.set)(false);
    EXPECT_FALSE((links.*c.flag)()) << c.name;
    EXPECT_EQ(changed.count(), 2) << c.name;
  }
}

TEST(OwnFixTest, TheSettersKeepTheFix) {
  OwnFix fix;
  fix.SetValidFix(true);
  fix.SetPosition(45.5, 7.25);
  EXPECT_TRUE(fix.bValidFix());
  EXPECT_EQ(fix.currentLat(), 45.5);
  EXPECT_EQ(fix.currentLon(), 7.25);
}

class RoleWindowTest : public ListFixture {};

// The texts are read right after each setter with no menu shown, so the window must relabel the
// items as the links change. Serial is cleared before the server is set, so the TNC item is
// checked back at its Connect text.
TEST_F(RoleWindowTest, TheConnectItemsFollowTheLinksWithoutOpeningTheMenu) {
  w().links.SetSerialConnected(true);
  EXPECT_EQ(w().mnuConnect->text(), "Disconnect &TNC");
  w().links.SetSerialConnected(false);
  w().links.SetServerConnected(true);
  EXPECT_EQ(w().mnuConnect->text(), "Connect &TNC...");
  EXPECT_EQ(w().mnuConnectServer->text(), "Disconnect &APRS Server");
  w().links.SetServerConnected(false);
  EXPECT_EQ(w().mnuConnectServer->text(), "Connect &APRS Server...");
  w().links.SetWxConnected(true);
  EXPECT_EQ(w().mnuConnectWx->text(), "Disconnect W&x Station");
  w().links.SetWxConnected(false);
  EXPECT_EQ(w().mnuConnectWx->text(), "Connect W&x Station...");
}

// TncUp is expected false here after the serial link was set, so ClearAll must drop serial,
// weather and login together.
TEST(LinkStateTest, ClearingDropsEveryLinkAndTheLogin) {
  LinkState links;
  links.SetSerialConnected(true);
  links.SetWxConnected(true);
  links.SetLoginSent(true);
  links.ClearAll();
  EXPECT_FALSE(links.TncUp() || links.bWxConnected() || links.bLoginSent());
}

// An empty file name leaves only the application name in the caption, with no separator.
TEST_F(RoleWindowTest, TheCaptionFollowsTheMapFile) {
  w().mapDoc.SetMainMapFile("/tmp/home.ptm");
  EXPECT_EQ(w().windowTitle(), "Kestrova - /tmp/home.ptm");
  w().mapDoc.SetMainMapFile(QString());
  EXPECT_EQ(w().windowTitle(), "Kestrova");
}

}  // namespace
