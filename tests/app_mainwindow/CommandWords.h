#pragma once
// What a dialog's command toolbar shows an operator.

#include <QAction>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>

// The words shown beside a picture, one per command button in order; a
// button showing its picture alone, or its word alone, or none (hidden behind
// the toolbar's extension arrow while the dialog is shown), adds nothing.
inline QStringList WordsBesidePictures(QToolBar* bar) {
  QStringList words;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    if (button && (!bar->isVisible() || button->isVisible()) && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon &&
        !button->icon().isNull() && !button->text().isEmpty())
      words << button->text();
  }
  return words;
}
