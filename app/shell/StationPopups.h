#pragma once
// The station tree's pop-up menus: a right-button release over the tree
// prepares the menu that fits the node under the pointer (captions,
// visibility, enabled state and check marks from the program's state), makes
// that node the selected one and shows the menu at the pointer. The keyboard's
// context-menu key does the same for the current node, at its row.

#include <QPoint>
#include <functional>

class QMenu;
class frmMain;
class StationTreeItem;

// The menu for a node (an empty item: the area below the nodes), prepared;
// null when the node gets no menu.
QMenu* PrepareStationPopup(frmMain& form, const StationTreeItem& node);

// The tree's button release at viewport point `at`; only the right button
// opens a menu.
void tvStationList_MouseUp(frmMain& form, Qt::MouseButton button, const QPoint& at);

// The keyboard's context-menu request: the menu of the current node (none:
// the general root menu), shown at that node's row.
void tvStationList_KeyMenu(frmMain& form);

// How a prepared menu is shown (by default QMenu::exec at the global point);
// tests replace it.
using PopupShower = std::function<void(QMenu& menu, const QPoint& globalAt)>;
void SetPopupShower(PopupShower shower);

// Routes the tree's button releases and keyboard menu requests.
void ConnectStationPopups(frmMain& form);
// Stops that routing (the window goes before its tree does).
void DisconnectStationPopups(frmMain& form);
