#include "shell/MessageBox.h"

#include <QPointer>

QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text,
                                        QMessageBox::StandardButtons buttons) {
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Kestrova"), text, buttons, owner);
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  const int answer = box->exec();
  // The owner may have gone while the box ran; the box went with it then.
  if (box) delete box;
  if (answer == 0 || answer == QMessageBox::Escape) {
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    if (buttons & QMessageBox::No) return QMessageBox::No;
  }
  return QMessageBox::StandardButton(answer);
}
