#pragma once
// Rows of the inbox and sent lists: six cells, a bold state held on the item
// and all its sub-items together, a small icon key ("Message", "Bulletin" or
// none), the order in which rows were added, and for received rows the moment
// they arrived.

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The image list of the message lists: "Down", "Up", "Message", "Bulletin".
QIcon MessageListIcon(const QString& key);

QStringList MessageRowCells(const QTreeWidgetItem* item);
bool IsMessageRowBold(const QTreeWidgetItem* item);
void SetMessageRowBold(QTreeWidgetItem* item, bool bold);
QString MessageRowIcon(const QTreeWidgetItem* item);
void SetMessageRowIcon(QTreeWidgetItem* item, const QString& key);
// Rising with every row added; larger is newer.
quint64 MessageRowSerial(const QTreeWidgetItem* item);
// The row of the list with that serial; null when it is gone.
QTreeWidgetItem* FindMessageRow(const QTreeWidget* list, quint64 serial);
// When the row was received (UTC): in this run, or as its Received cell
// reads back when loaded; null for sent rows and unreadable cells.
QDateTime MessageRowArrival(const QTreeWidgetItem* item);
void SetMessageRowArrival(QTreeWidgetItem* item, const QDateTime& when);
// The file line a loaded row came from (empty for rows of this run).
QByteArray MessageRowLine(const QTreeWidgetItem* item);
void SetMessageRowLine(QTreeWidgetItem* item, const QByteArray& line);

// Adds a row with the six cells (short lists pad with empty cells) at row
// `at`, or at the end when `at` is negative.
QTreeWidgetItem* AppendMessageRow(QTreeWidget* list, const QStringList& cells, bool bold,
                                  const QString& icon, int at = -1);
// The rows in the list's order on screen.
QList<QTreeWidgetItem*> MessageRows(const QTreeWidget* list);
// The selected rows in list order.
QList<QTreeWidgetItem*> SelectedMessageRows(const QTreeWidget* list);
// The icon key shown on a column header ("Up", "Down" or "").
QString HeaderIcon(const QTreeWidget* list, int column);
void SetHeaderIcon(QTreeWidget* list, int column, const QString& key);

// Local date and time as the lists show it: short date, a blank, long time.
QString MessageTimeText(const QDateTime& local);
// The local moment such a text stands for; null when it does not read back
// in this locale.
QDateTime MessageTimeFromText(const QString& text);
