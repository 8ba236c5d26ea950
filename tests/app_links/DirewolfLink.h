// The main window linked to direwolf as its AGW Packet Engine, monitoring:
// what we transmit shows in direwolf's log, what direwolf plays reaches us.
#pragma once

#include <QComboBox>
#include <QLineEdit>

#include <string>

#include "LinksFixture.h"
#include "peers/direwolf/Direwolf.h"
#include "links/commDialog.h"

namespace applinks {

class DirewolfLinkTest : public MainWindowOnBus {
 protected:
  void SetUp() override {
    MainWindowOnBus::SetUp();
    ASSERT_TRUE(direwolf.Error().empty()) << direwolf.Error();
  }

  // Answers the TNC dialog that opens next with its AGW choice on direwolf.
  void AnswerAgwDialog() {
    AnswerNextModal([this](QWidget* modal) {
      auto* d = qobject_cast<commDialog*>(modal);
      ASSERT_NE(d, nullptr);
      d->cboConnect->setCurrentIndex(1);
      d->txtSocketAddress->setText("127.0.0.1");
      d->txtSocketPort->setText(QString::number(direwolf.AgwPort()));
      d->HandleCommand("Connect");
    });
  }

  // Plays a marker until it comes back, so direwolf monitors for us.
  void WaitUntilMonitoring() {
    const std::string marker = "N0CALL>APRS:>monitoring";
    for (int attempt = 0; attempt < 10; ++attempt) {
      ASSERT_TRUE(direwolf.Play({marker}));
      if (WaitFor([&] { return w->txtPacket->text() == QString::fromStdString(marker); }, 3000))
        return;
    }
    FAIL() << "no monitored frame came back:\n" << direwolf.Log();
  }

  // Connects through the TNC dialog's AGW choice and waits until a frame
  // played to direwolf comes back.
  void ConnectToDirewolf() {
    AnswerAgwDialog();
    w->mnuConnect->trigger();
    ASSERT_TRUE(WaitFor([&] { return w->links.bSocketConnected(); })) << direwolf.Log();
    WaitUntilMonitoring();
  }

  // How often direwolf's log shows the text.
  int Transmitted(const std::string& line) const {
    const std::string log = direwolf.Log();
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  // The first whole log line that begins with `prefix` (after direwolf's
  // channel tag), or "".
  std::string TransmittedLine(const std::string& prefix) const {
    const std::string log = direwolf.Log();
    const std::size_t at = log.find(prefix);
    if (at == std::string::npos) return {};
    const std::size_t end = log.find_first_of("\r\n", at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  peers::Direwolf direwolf{KESTROVA_LOOPBACK_BIND};
};

}  // namespace applinks
