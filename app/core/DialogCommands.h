#pragma once
// The command parts that dialogs share: a toolbar of command words and the
// keyboard-only OK and Cancel buttons.

#include <QAction>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <initializer_list>

#include "core/ToolbarIcons.h"
#include "core/WindowPlacement.h"

// The picture of a dialog command word, as on the main toolbar; null for a
// word without one (its button shows the word only).
inline QIcon CommandIcon(const QWidget* dialog, const QString& word) {
  if (word == QLatin1String("Connect")) return PageIcon(QColor(0x1E, 0x63, 0xB5), 5);
  if (word == QLatin1String("Cancel"))
    return GlyphIcon(QStringLiteral("\u2715"), QColor(0xC6, 0x28, 0x28));
  if (word == QLatin1String("Load")) return dialog->style()->standardIcon(QStyle::SP_DialogOpenButton);
  if (word == QLatin1String("Track")) return PageIcon(QColor(0xC6, 0x28, 0x28), 6);
  if (word == QLatin1String("Save")) return dialog->style()->standardIcon(QStyle::SP_DialogSaveButton);
  if (word == QLatin1String("PinPoint")) return PageIcon(QColor(0xC6, 0x28, 0x28), 6);
  return QIcon();
}

// Adds to a dialog's command toolbar the button of one command: its name and
// data are `key`, it shows `caption` beside the key's picture (the caption is
// also its tool tip), and it runs `run` with the key.
inline QAction* AddCommandButton(QToolBar* bar, QWidget* dialog, const QString& key,
                                 const QString& caption,
                                 const std::function<void(const QString&)>& run) {
  QAction* a = bar->addAction(CommandIcon(dialog, key), caption);
  a->setObjectName(key);
  a->setData(key);
  a->setToolTip(caption);
  QObject::connect(a, &QAction::triggered, dialog, [run, key] { run(key); });
  return a;
}

// A toolbar "Toolbar1" with a button per command word, each showing the word
// beside its picture and running `run` with its word. The dialog is made at
// least as wide as the toolbar, so that no command hides behind its extension
// arrow (a layout's menu bar does not widen the dialog), and as its caption.
inline QToolBar* AddCommandToolbar(QWidget* dialog, std::initializer_list<const char*> words,
                                   const std::function<void(const QString&)>& run) {
  auto* bar = new QToolBar(dialog);
  bar->setObjectName(QStringLiteral("Toolbar1"));
  bar->setIconSize(QSize(20, 20));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const char* word : words) {
    const QString key = QString::fromLatin1(word);
    AddCommandButton(bar, dialog, key, key, run);
  }
  dialog->setMinimumWidth(
      std::max({dialog->minimumWidth(), bar->sizeHint().width(), CaptionWidth(dialog)}));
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
