#pragma once
// A dialog's keyboard-only OK and Cancel buttons: never shown, reached by
// Enter and Escape, each running its command.

#include <QPushButton>
#include <functional>

inline void AddKeyboardButtons(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel,
                               const std::function<void()>& onOk,
                               const std::function<void()>& onCancel) {
  ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("OK"));
  cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("Cancel"));
  for (QPushButton* button : {ok, cancel}) {
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
  }
  QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
  QObject::connect(cancel, &QPushButton::clicked, dialog, onCancel);
}
