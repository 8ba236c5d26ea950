#pragma once
// The GPS and weather-station link dialogs: a port box offering the serial
// ports that exist (a typed path or "COMn" is accepted), a baud list, a
// toolbar with "Connect" and "Cancel", and hidden OK and Cancel buttons that
// Enter and Escape answer.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QToolBar;
class QVBoxLayout;

class PortDialog : public QDialog {
  Q_OBJECT
 public:
  PortDialog(const QString& caption, const QStringList& bauds, QWidget* parent);

  QComboBox* cboPort = nullptr;
  QComboBox* cboBaud = nullptr;
  QToolBar* Toolbar1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;

  // "Connect" or "Cancel".
  virtual void HandleCommand(const QString& key) = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // The layout below the port and baud rows, for further controls.
  QVBoxLayout* Body() const { return body_; }
  // A plain OK box titled "Kestrova".
  void Message(const QString& text);
  // Sets the list position, or none when out of the list.
  static void SetPosition(QComboBox* box, int index);

 private:
  QVBoxLayout* body_ = nullptr;
};

// The command a key gives in a link dialog: Enter answers as the hidden OK
// button ("Connect"), Escape as the hidden Cancel ("Cancel"); else empty.
QString LinkDialogKeyCommand(const QKeyEvent* e);

// The baud lists of the two dialogs.
const QStringList& GpsBaudList();
const QStringList& WxBaudList();
