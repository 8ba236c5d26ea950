#pragma once
// The main window's status bar.

#include <QList>
#include <QStatusBar>
#include <QString>

class QLabel;

// The status bar's seven panels, numbered from 1: TNC, APRS server, GPS,
// new message, own call, date, time.
class StatusBarPanels : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusBarPanels(QWidget* parent);
  static constexpr int kPanelCount = 7;
  QLabel* Panel(int index) const { return panels_.value(index - 1); }
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text);
  void RefreshClock();
  // The icon of panel 4, shown while the panel has a text.
  QLabel* NewMessageIcon() const { return newMessageIcon_; }

 private:
  QList<QLabel*> panels_;
  QLabel* newMessageIcon_ = nullptr;
};
