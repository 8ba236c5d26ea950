#pragma once
// The command parts that dialogs share: a toolbar of command words and the
// keyboard-only OK and Cancel buttons.

#include <QAction>
#include <QPushButton>
#include <QToolBar>
#include <functional>
#include <initializer_list>

// A toolbar "Toolbar1" with a button per command word (its name, data and
// tool tip), each running `run` with its word.
inline QToolBar* AddCommandToolbar(QWidget* dialog, std::initializer_list<const char*> words,
                                   const std::function<void(const QString&)>& run) {
  auto* bar = new QToolBar(dialog);
  bar->setObjectName(QStringLiteral("Toolbar1"));
  for (const char* word : words) {
    const QString key = QString::fromLatin1(word);
    QAction* a = bar->addAction(key);
    a->setObjectName(key);
    a->setData(key);
    a->setToolTip(key);
    QObject::connect(a, &QAction::triggered, dialog, [run, key] { run(key); });
  }
  return bar;
}

// Keyboard-only OK and Cancel buttons: never shown, reached by Enter and
// Escape, each running its command.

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
