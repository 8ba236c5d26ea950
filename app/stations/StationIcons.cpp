/*
 * Builds the station tree's image list once, at construction, by painting 16-by-16 pictures: a
 * round coloured badge for each engine symbol name, a closed and an open folder, and square or
 * round badges for the node image keys. Insert keeps keys_ and icons_ in step, with ids_ mapping
 * each key to its index, so Id, IconAt and KeyAt agree. Later inserts of a key already present
 * replace only its picture.
 */
#include "StationIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace {

// Every picture starts from this transparent canvas, so the parts a badge or folder leaves
// unpainted stay see-through.
QPixmap Canvas() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  return pm;
}

// A rounded badge with a short glyph.
QIcon Badge(const QColor& fill, const QString& glyph, bool round = false) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fill.darker(150), 1));
  p.setBrush(fill);
  if (round)
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  else
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  QFont f = p.font();
  // A glyph of more than one character is drawn at 8 pixels instead of 10 so it still fits the
  // 13-pixel badge.
  f.setPixelSize(glyph.size() > 1 ? 8 : 10);
  f.setBold(true);
  p.setFont(f);
  // Picks the glyph colour for contrast: a fill lighter than 150 gets black text, a darker one
  // gets white.
  p.setPen(fill.lightness() > 150 ? Qt::black : Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, glyph);
  return QIcon(pm);
}

QIcon Folder(bool open) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body(0xE8, 0xB9, 0x4A);
  p.setPen(QPen(body.darker(140), 1));
  p.setBrush(body.lighter(110));
  QPainterPath tab;
  tab.addRoundedRect(QRectF(1.5, 2.5, 6, 3), 1, 1);
  p.drawPath(tab);
  // The open folder paints a darker back panel and then a lighter slanted front over it; the
  // closed folder is a single rounded body.
  if (open) {
    p.setBrush(body.darker(105));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.setBrush(body.lighter(120));
    QPolygonF lid({QPointF(3.5, 7.5), QPointF(15.0, 7.5), QPointF(13.0, 13.5), QPointF(1.5, 13.5)});
    p.drawPolygon(lid);
  } else {
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1, 1);
  }
  return QIcon(pm);
}

QColor SymbolColour(const QString& name) {
  // A stable colour per symbol name.
  static const QColor palette[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0),
                                   QColor(0xC6, 0x28, 0x28), QColor(0x6A, 0x1B, 0x9A),
                                   QColor(0xEF, 0x6C, 0x00), QColor(0x00, 0x83, 0x8F),
                                   QColor(0x5D, 0x40, 0x37), QColor(0x37, 0x47, 0x4F)};
  // The index is the name's hash modulo the palette's eight entries, so different names can share
  // a colour.
  return palette[qHash(name) % (sizeof palette / sizeof palette[0])];
}

}  // namespace

const QStringList& StationImageList::SymbolNames() {
  // Built once on first use; the order here is the order in which the constructor inserts the
  // symbols, and so their ids.
  static const QStringList names = {
      "Digi", "HFGateway", "Plane", "Snowmobile", "Church", "House", "Park", "Motorcycle",
      "Car", "Eye", "Hotel", "TCP", "NTS", "Balloon", "RV", "Shuttle", "Bus", "NWS", "Sail",
      "Jogger", "Triangle", "Weather", "Bicycle", "Jeep", "Truck", "Circle", "Antenna", "Ship",
      "Wheeler18", "Van", "Yagi", "Radiation", "CrashSite", "Snow", "Num1", "Num2", "Num3",
      "Num4", "Num5", "Num6", "Num7", "Num8", "GasStation", "RoadClosed", "Hurricane",
      "CoastGuard", "Lightning", "FirstAid", "Earthquake", "Explosion", "Detour", "Rain",
      "Races", "Restroom", "Tornado", "PhoneBooth", "PostOffice", "Default"};
  return names;
}

void StationImageList::Insert(const QString& key, const QIcon& icon) {
  const auto it = ids_.constFind(key);
  // A repeated key keeps its id and only swaps the picture, so ids already handed out stay valid.
  if (it != ids_.constEnd()) {
    icons_[*it] = icon;
    return;
  }
  // A new key takes the next free index, which is the current count; the first key gets id 0.
  ids_.insert(key, int(keys_.size()));
  keys_.append(key);
  icons_.append(icon);
}

QIcon StationImageList::Icon(const QString& key) const {
  const int id = Id(key);
  // An unknown key gives an empty icon instead of indexing with -1.
  return id < 0 ? QIcon() : icons_[id];
}

StationImageList::StationImageList() {
  // Symbols first: node image keys that share a name ("Weather", "Balloon",
  // "Rain") keep the node picture.
  for (const QString& name : SymbolNames()) {
    // "Num3" gives the glyph "3"; any other name gives its first letter, so "Car" gives "C".
    QString glyph = name.startsWith(QLatin1String("Num")) ? name.mid(3) : name.left(1);
    Insert(name, Badge(SymbolColour(name), glyph, true));
  }
  Insert("Closed", Folder(false));
  Insert("Open", Folder(true));
  const QColor blue(0x1E, 0x63, 0xB5), green(0x2E, 0x7D, 0x32), grey(0x75, 0x75, 0x75),
      orange(0xEF, 0x8A, 0x00), teal(0x00, 0x83, 0x8F), red(0xC6, 0x28, 0x28),
      purple(0x6A, 0x1B, 0x9A);
  Insert("Position", Badge(blue, "P"));
  Insert("Status", Badge(green, "S"));
  Insert("Letterw", Badge(teal, "W"));
  Insert("Unknown", Badge(grey, "?"));
  Insert("Report", Badge(green, "R", true));
  Insert("Question", Badge(grey, "?", true));
  Insert("Station", Badge(red, "\u2302", true));
  Insert("Weather", Badge(teal, "W", true));
  Insert("Parallel", Badge(blue.lighter(140), "\u2261"));
  Insert("Path", Badge(purple, "\u2192"));
  Insert("Info", Badge(blue, "i"));
  Insert("Received", Badge(green.lighter(130), "\u2193"));
  Insert("Clock", Badge(grey, "\u25F7"));
  Insert("Balloon", Badge(orange, "A"));
  Insert("Speed", Badge(orange, "\u00BB"));
  Insert("Course", Badge(orange, "\u2197"));
  Insert("Volumn", Badge(red, "W"));
  Insert("Up", Badge(red, "\u2191"));
  Insert("Gain", Badge(red, "G"));
  Insert("Arrow", Badge(red, "\u2192"));
  Insert("Sender", Badge(purple, "@"));
  Insert("State", Badge(purple, "\u2713"));
  Insert("WindDir", Badge(teal, "\u2196"));
  Insert("Temperature", Badge(red, "T"));
  Insert("Rain", Badge(blue, "R"));
  Insert("Water", Badge(blue, "%"));
  Insert("Pressure", Badge(teal, "P"));
  // Message folders.
  Insert("Inbox", Badge(blue, "\u2709"));
  Insert("Sent", Badge(green, "\u2197"));
}
