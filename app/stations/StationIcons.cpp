#include "StationIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace {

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
  f.setPixelSize(glyph.size() > 1 ? 8 : 10);
  f.setBold(true);
  p.setFont(f);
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
  return palette[qHash(name) % (sizeof palette / sizeof palette[0])];
}

}  // namespace

const QStringList& StationImageList::NodeImageKeys() {
  static const QStringList keys = {
      "Closed", "Open", "Position", "Status", "Letterw", "Unknown", "Report", "Question",
      "Station", "Weather", "Parallel", "Path", "Info", "Received", "Clock", "Balloon",
      "Speed", "Course", "Volumn", "Up", "Gain", "Arrow", "Sender", "State", "WindDir",
      "Temperature", "Rain", "Water", "Pressure"};
  return keys;
}

const QStringList& StationImageList::SymbolNames() {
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

StationImageList::StationImageList() {
  // Symbols first: node image keys that share a name ("Weather", "Balloon",
  // "Rain") keep the node picture.
  for (const QString& name : SymbolNames()) {
    QString glyph = name.startsWith(QLatin1String("Num")) ? name.mid(3) : name.left(1);
    icons_.insert(name, Badge(SymbolColour(name), glyph, true));
  }
  icons_.insert("Closed", Folder(false));
  icons_.insert("Open", Folder(true));
  const QColor blue(0x1E, 0x63, 0xB5), green(0x2E, 0x7D, 0x32), grey(0x75, 0x75, 0x75),
      orange(0xEF, 0x8A, 0x00), teal(0x00, 0x83, 0x8F), red(0xC6, 0x28, 0x28),
      purple(0x6A, 0x1B, 0x9A);
  icons_.insert("Position", Badge(blue, "P"));
  icons_.insert("Status", Badge(green, "S"));
  icons_.insert("Letterw", Badge(teal, "W"));
  icons_.insert("Unknown", Badge(grey, "?"));
  icons_.insert("Report", Badge(green, "R", true));
  icons_.insert("Question", Badge(grey, "?", true));
  icons_.insert("Station", Badge(red, "\u2302", true));
  icons_.insert("Weather", Badge(teal, "W", true));
  icons_.insert("Parallel", Badge(blue.lighter(140), "\u2261"));
  icons_.insert("Path", Badge(purple, "\u2192"));
  icons_.insert("Info", Badge(blue, "i"));
  icons_.insert("Received", Badge(green.lighter(130), "\u2193"));
  icons_.insert("Clock", Badge(grey, "\u25F7"));
  icons_.insert("Balloon", Badge(orange, "A"));
  icons_.insert("Speed", Badge(orange, "\u00BB"));
  icons_.insert("Course", Badge(orange, "\u2197"));
  icons_.insert("Volumn", Badge(red, "W"));
  icons_.insert("Up", Badge(red, "\u2191"));
  icons_.insert("Gain", Badge(red, "G"));
  icons_.insert("Arrow", Badge(red, "\u2192"));
  icons_.insert("Sender", Badge(purple, "@"));
  icons_.insert("State", Badge(purple, "\u2713"));
  icons_.insert("WindDir", Badge(teal, "\u2196"));
  icons_.insert("Temperature", Badge(red, "T"));
  icons_.insert("Rain", Badge(blue, "R"));
  icons_.insert("Water", Badge(blue, "%"));
  icons_.insert("Pressure", Badge(teal, "P"));
  // Message folders.
  icons_.insert("Inbox", Badge(blue, "\u2709"));
  icons_.insert("Sent", Badge(green, "\u2197"));
}
