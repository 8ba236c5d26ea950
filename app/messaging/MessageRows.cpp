/*
 * Keeps message rows in a QTreeWidget with their metadata stored as item data under custom roles:
 * icon key, serial, arrival time and original file line. New rows get a unique serial from a
 * global counter and share cell text through a small cache. Icons are drawn once per key and
 * cached. Bold state lives in each cell's font, using one shared bold font. Dates are written and
 * parsed in the locale's short date format plus a long time format without the time zone.
 */
#include "messaging/MessageRows.h"

#include <QFont>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <vector>

#include "messaging/MessageFiles.h"

namespace {

// All four roles are stored on column 0, except that the header icon key uses column 0 and the
// other header columns.
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kSerialRole = Qt::UserRole + 2;
constexpr int kArrivalRole = Qt::UserRole + 3;
constexpr int kLineRole = Qt::UserRole + 4;

// Serials start at 1, so a row never has serial 0.
quint64 g_nextSerial = 1;

// An unknown key draws nothing and gives a transparent 16×16 icon.
QIcon DrawIcon(const QString& key) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (key == QLatin1String("Up") || key == QLatin1String("Down")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x50, 0x50, 0x50));
    const bool up = key == QLatin1String("Up");
    QPolygonF tri = up ? QPolygonF({QPointF(4, 11), QPointF(12, 11), QPointF(8, 5)})
                       : QPolygonF({QPointF(4, 5), QPointF(12, 5), QPointF(8, 11)});
    p.drawPolygon(tri);
  } else if (key == QLatin1String("Message")) {
    p.setPen(QPen(QColor(0x1E, 0x63, 0xB5), 1.2));
    p.setBrush(QColor(0xFF, 0xF6, 0xD5));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
  } else if (key == QLatin1String("Bulletin")) {
    p.setPen(QPen(QColor(0xC6, 0x28, 0x28), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    for (int y = 5; y <= 11; y += 3) p.drawLine(QPointF(5, y), QPointF(11, y));
  }
  return QIcon(pm);
}

}  // namespace

QIcon MessageListIcon(const QString& key) {
  static QHash<QString, QIcon> icons;
  // An empty key returns a null icon and is never cached.
  if (key.isEmpty()) return QIcon();
  auto it = icons.find(key);
  if (it == icons.end()) it = icons.insert(key, DrawIcon(key));
  return *it;
}

QStringList MessageRowCells(const QTreeWidgetItem* item) {
  QStringList cells;
  for (int i = 0; i < kMessageCells; ++i) cells.append(item->text(i));
  return cells;
}

// Only column 0 is checked; SetMessageRowBold keeps every cell the same.
bool IsMessageRowBold(const QTreeWidgetItem* item) { return item->font(0).bold(); }

namespace {

// One bold font for every bold cell: a copy shares it, a font of its own per
// cell would cost far more than the cell's text.
const QFont& BoldFont() {
  static QFont base, bold;
  const QFont now;
  // On the first call bold.bold() is false, so the font is built. Later it is rebuilt only when
  // the default font has changed.
  if (!bold.bold() || now != base) {
    base = now;
    bold = now;
    bold.setBold(true);
  }
  return bold;
}

}  // namespace

void SetMessageRowBold(QTreeWidgetItem* item, bool bold) {
  for (int i = 0; i < kMessageCells; ++i) {
    // Cells already in the wanted state are skipped, so repeated calls do not rewrite the data.
    if (item->font(i).bold() == bold) continue;
    // Not bold: the list's own font.
    item->setData(i, Qt::FontRole, bold ? QVariant(BoldFont()) : QVariant());
  }
}

QString MessageRowIcon(const QTreeWidgetItem* item) { return item->data(0, kIconRole).toString(); }

void SetMessageRowIcon(QTreeWidgetItem* item, const QString& key) {
  item->setData(0, kIconRole, key);
  item->setIcon(0, MessageListIcon(key));
}

quint64 MessageRowSerial(const QTreeWidgetItem* item) {
  return item->data(0, kSerialRole).toULongLong();
}

// A linear scan over every top-level row; returns null when no row has the serial.
QTreeWidgetItem* FindMessageRow(const QTreeWidget* list, quint64 serial) {
  for (QTreeWidgetItem* row : MessageRows(list))
    if (MessageRowSerial(row) == serial) return row;
  return nullptr;
}

QDateTime MessageRowArrival(const QTreeWidgetItem* item) {
  return item->data(0, kArrivalRole).toDateTime();
}

void SetMessageRowArrival(QTreeWidgetItem* item, const QDateTime& when) {
  item->setData(0, kArrivalRole, when);
}

QByteArray MessageRowLine(const QTreeWidgetItem* item) { return item->data(0, kLineRole).toByteArray(); }

void SetMessageRowLine(QTreeWidgetItem* item, const QByteArray& line) { item->setData(0, kLineRole, line); }

namespace {

// The text, sharing the characters of an equal cell seen lately: the path,
// the addressee, the time and a sender's repeated text recur from row to row.
QString SharedCell(const QString& text) {
  // Uses 1024 slots chosen by hash. A different text with the same hash replaces the slot, which
  // costs only the sharing, never correctness.
  static std::vector<QString> recent(1024);
  if (text.isEmpty()) return text;
  QString& seen = recent[qHash(text) % recent.size()];
  // The text is reassigned only when it differs, so an equal cell returns the stored copy and
  // shares its characters.
  if (seen != text) seen = text;
  return seen;
}

}  // namespace

QTreeWidgetItem* AppendMessageRow(QTreeWidget* list, const QStringList& cells, bool bold,
                                  const QString& icon, int at) {
  auto* item = new QTreeWidgetItem;
  for (int i = 0; i < kMessageCells; ++i) item->setText(i, SharedCell(cells.value(i)));
  item->setData(0, kSerialRole, QVariant::fromValue<quint64>(g_nextSerial++));
  if (!icon.isEmpty()) SetMessageRowIcon(item, icon);
  SetMessageRowBold(item, bold);
  // A negative index, or one at or past the end, appends the row.
  if (at < 0 || at >= list->topLevelItemCount())
    list->addTopLevelItem(item);
  else
    list->insertTopLevelItem(at, item);
  return item;
}

QList<QTreeWidgetItem*> MessageRows(const QTreeWidget* list) {
  QList<QTreeWidgetItem*> rows;
  const int n = list->topLevelItemCount();
  rows.reserve(n);
  for (int i = 0; i < n; ++i) rows.append(list->topLevelItem(i));
  return rows;
}

QList<QTreeWidgetItem*> SelectedMessageRows(const QTreeWidget* list) {
  QList<QTreeWidgetItem*> rows;
  for (QTreeWidgetItem* item : MessageRows(list))
    if (item->isSelected()) rows.append(item);
  return rows;
}

QString HeaderIcon(const QTreeWidget* list, int column) {
  return list->headerItem()->data(column, kIconRole).toString();
}

void SetHeaderIcon(QTreeWidget* list, int column, const QString& key) {
  QTreeWidgetItem* header = list->headerItem();
  header->setData(column, kIconRole, key);
  header->setIcon(column, MessageListIcon(key));
}

namespace {

// The long time format without its time zone.
QString MessageTimeFormat(const QLocale& locale) {
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  // " t" is removed before 't', so no double space is left where the zone stood.
  timeFormat.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
  return timeFormat.trimmed();
}

}  // namespace

QString MessageTimeText(const QDateTime& local) {
  const QLocale locale;
  return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(local.time(), MessageTimeFormat(locale));
}

QDateTime MessageTimeFromText(const QString& text) {
  const QLocale locale;
  const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
  QDateTime when = locale.toDateTime(text, dateFormat + QLatin1Char(' ') + MessageTimeFormat(locale));
  // A two-digit year reads as 19yy.
  if (when.isValid() && !dateFormat.contains(QLatin1String("yyyy")) && when.date().year() < 1970)
    when = when.addYears(100);
  return when;
}
