/*
 * Paints the pictures of map symbols. Each symbol number either finds its look in the fixed table
 * (base shape, fill colour, short glyph, optional icon name), or is one of 208..215 and gets a
 * white circle numbered 1..8, or falls back to a circle tinted from the number with the number
 * written on it. paintSymbol draws the base first, then a one-colour SVG icon when SVG support and
 * the icon packages are present, and otherwise the glyph. symbolImage keeps every picture it
 * paints per symbol and device pixel ratio, and symbolHotSpot gives the point of a picture that
 * sits on the mapped position.
 */
#include "Symbols.h"

#include "DataFiles.h"

#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#ifdef KESTROVA_HAVE_SVG
#include <QSvgRenderer>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace mapctl {

namespace {

// Upper end of the hot spot table; symbolHotSpot clamps numbers outside 0..255 to its ends.
constexpr int kMaxSymbolNumber = 255;

enum class Base { Pin, Circle, Square, Diamond, Triangle, Flag, Star };

struct SymbolLook {
    // Matched by lookFor against the requested symbol number.
    int number;
    Base base;
    // ARGB value, turned into a colour with QColor::fromRgba.
    QRgb fill;
    const char* glyph;  // a short text drawn on the base when there is no icon
    // The part before the slash picks the package: "maki" means @mapbox/maki, and any other prefix
    // means @rapideditor/temaki.
    const char* icon;   // "maki/NAME" or "temaki/NAME", or empty
};

// Pictures of the symbol numbers the program uses.
constexpr SymbolLook kLooks[] = {
    {1, Base::Pin, 0xffd7262e, "", ""},          // default pushpin
    {14, Base::Circle, 0xff6b5ca5, "Ey", "temaki/binoculars"},    // eye
    {25, Base::Circle, 0xff2a7ab9, "", ""},      // circle
    {58, Base::Triangle, 0xffe07b00, "", ""},    // triangle
    {64, Base::Triangle, 0xffe8c900, "☢", "temaki/radiation"},   // radiation
    {66, Base::Square, 0xffd04a02, "CG", "maki/harbor"},    // coast guard
    {67, Base::Diamond, 0xff5a5a5a, "Sh", "maki/rocket"},   // shuttle
    {68, Base::Circle, 0xffe2453c, "Bl", "temaki/balloon"},    // balloon
    {69, Base::Square, 0xffc00000, "X", "maki/roadblock"},     // road closed
    {70, Base::Circle, 0xff8c8c8c, "?", ""},     // no GPS fix
    {73, Base::Square, 0xff1565c0, "NW", "maki/globe"},    // NWS
    {77, Base::Diamond, 0xff37474f, "Y", "temaki/antenna"},    // yagi
    {79, Base::Square, 0xff8d6e63, "H", "maki/home"},     // house
    {80, Base::Diamond, 0xff0d47a1, "Sp", "temaki/boat"},   // ship
    {81, Base::Square, 0xff455a64, "18", "temaki/truck"},    // 18-wheeler
    {82, Base::Circle, 0xff1e88e5, "Ca", "maki/car"},    // car
    {85, Base::Square, 0xff6d4c41, "RV", "temaki/camper_trailer"},    // RV
    {86, Base::Square, 0xff546e7a, "Tk", "temaki/truck"},    // truck
    {87, Base::Square, 0xff00897b, "Vn", "temaki/car_pool"},    // van
    {89, Base::Diamond, 0xff3949ab, "✈", "maki/airport"},    // plane
    {91, Base::Triangle, 0xff0277bd, "S", "temaki/sailboat"},   // sail
    {92, Base::Triangle, 0xff2e7d32, "P", "maki/park"},   // park
    {93, Base::Circle, 0xfff57c00, "J", "temaki/pedestrian"},     // jogger
    {96, Base::Triangle, 0xff4e342e, "Tn", "maki/danger"},  // tornado
    {98, Base::Circle, 0xff1976d2, "R", "maki/water"},     // rain
    {99, Base::Circle, 0xff90caf9, "*", "temaki/snow"},     // snow
    {100, Base::Diamond, 0xfffbc02d, "Z", "temaki/power"},   // lightning
    {102, Base::Circle, 0xffad1457, "@", ""},    // hurricane
    {103, Base::Triangle, 0xff795548, "Eq", "temaki/cliff_falling_rocks"}, // earthquake
    {104, Base::Square, 0xff7b1fa2, "Ht", "maki/lodging"},   // hotel
    {111, Base::Star, 0xffd81b60, "", ""},       // own station, TCP
    {114, Base::Diamond, 0xff00695c, "HF", "temaki/radio"},  // HF gateway
    {119, Base::Square, 0xffc62828, "+", "maki/hospital"},    // church, first aid
    {142, Base::Square, 0xffef6c00, "G", "maki/fuel"},    // gas station
    {148, Base::Circle, 0xff00838f, "Sm", "maki/snowmobile"},   // snowmobile
    {152, Base::Triangle, 0xff424242, "A", "temaki/mast_communication"},  // antenna
    {158, Base::Diamond, 0xffff8f00, "↪", "temaki/chicane_arrow"},   // detour
    {168, Base::Circle, 0xff43a047, "Bk", "maki/bicycle"},   // bicycle, motorcycle
    {169, Base::Diamond, 0xff2e7d32, "D", "maki/communications-tower"},   // digipeater
    {180, Base::Square, 0xfffdd835, "Bs", "maki/bus"},   // bus
    {181, Base::Square, 0xff558b2f, "Jp", "temaki/car_parked"},   // jeep
    {184, Base::Square, 0xff5d4037, "Ph", "maki/telephone"},   // phone booth
    {189, Base::Square, 0xff283593, "PO", "maki/post"},   // post office
    {195, Base::Triangle, 0xffb71c1c, "!", "maki/road-accident"},  // crash site
    {196, Base::Star, 0xffff6f00, "", ""},       // explosion
    {199, Base::Diamond, 0xff6a1b9a, "Rc", "maki/racetrack"},  // races
    {200, Base::Flag, 0xff00c853, "", ""},       // own position from GPS
    {206, Base::Square, 0xff0097a7, "WC", "maki/toilet"},   // restroom
    {241, Base::Square, 0xff4527a0, "NT", "temaki/letter_box"},   // NTS
    {250, Base::Circle, 0xff0288d1, "Wx", "temaki/windsock"},   // weather
};

// Linear search over kLooks that returns the first entry with the number, or null for numbers the
// table lacks.
const SymbolLook* lookFor(int n)
{
    for (const SymbolLook& l : kLooks)
        if (l.number == n)
            return &l;
    return nullptr;
}

// Draws in an s by s square of logical units with a dark one-unit outline. The 1.5 inset keeps the
// pen inside the square. The flag's points are fixed coordinates and do not scale with s.
void drawBase(QPainter& p, Base base, const QColor& fill, qreal s)
{
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.setBrush(fill);
    const QRectF r(1.5, 1.5, s - 3, s - 3);
    switch (base) {
    case Base::Circle:
        p.drawEllipse(r);
        break;
    case Base::Square:
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        break;
    case Base::Diamond: {
        const QPointF pts[] = {{s / 2, 0.5}, {s - 0.5, s / 2}, {s / 2, s - 0.5}, {0.5, s / 2}};
        p.drawPolygon(pts, 4);
        break;
    }
    case Base::Triangle: {
        const QPointF pts[] = {{s / 2, 1}, {s - 1, s - 2}, {1, s - 2}};
        p.drawPolygon(pts, 3);
        break;
    }
    case Base::Star: {
        QPolygonF poly;
        // Ten points 36 degrees apart, starting straight up, alternating between the outer radius
        // s/2-0.5 and the inner radius s/4.5. The centre sits half a unit low.
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double rad = (i % 2 == 0) ? s / 2 - 0.5 : s / 4.5;
            poly << QPointF(s / 2 + rad * std::cos(a), s / 2 + 0.5 + rad * std::sin(a));
        }
        p.drawPolygon(poly);
        break;
    }
    case Base::Flag: {
        p.drawLine(QPointF(3, 1), QPointF(3, s - 1));
        const QPointF pts[] = {{3, 1.5}, {s - 1.5, 5}, {3, 9.5}};
        p.drawPolygon(pts, 3);
        break;
    }
    case Base::Pin: {
        QPainterPath path;
        // The pin's tip is at bottom centre, which is where symbolHotSpot places the anchor of
        // every Pin symbol.
        path.moveTo(s / 2, s - 0.5);
        path.cubicTo(QPointF(s / 2 - 1, s * 0.62), QPointF(2, s * 0.55), QPointF(2, s * 0.36));
        path.arcTo(QRectF(2, 1, s - 4, s * 0.72), 180, -180);
        path.cubicTo(QPointF(s - 2, s * 0.55), QPointF(s / 2 + 1, s * 0.62), QPointF(s / 2, s - 0.5));
        p.drawPath(path);
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(Qt::NoPen);
        // A translucent white dot at the centre of the pin's round head.
        p.drawEllipse(QPointF(s / 2, s * 0.36), s / 8, s / 8);
        break;
    }
    }
}

// The npm folder holding the icon packages, or empty.
QString findIconFolder()
{
    // A folder counts only when it holds maki's car.svg.
    const auto has = [](const QString& folder) {
        return !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/@mapbox/maki/icons/car.svg"));
    };
    const QString env = qEnvironmentVariable("KESTROVA_ICONS");
    // A set variable overrides the search even when its folder has no icons.
    if (!env.isEmpty())
        return has(env) ? env : QString();  // an explicit folder without icons: drawn pictures only
    // Otherwise the listed relative folders are searched, using the same check.
    return findNpmFolder({QStringLiteral("third_party/npm/node_modules"), QStringLiteral("share/kestrova/icons")}, QString(), has);
}

const QString& iconFolder()
{
    // Looked up once, on first use, and kept for the life of the program.
    static const QString folder = findIconFolder();
    return folder;
}

// Example: "temaki/boat" becomes FOLDER/@rapideditor/temaki/icons/boat.svg. The result is empty
// when the name is empty, no folder was found or the file does not exist.
QString iconPath(const char* icon)
{
    if (!icon || !*icon || iconFolder().isEmpty())
        return QString();
    const QString name = QString::fromLatin1(icon);
    const int slash = name.indexOf(QLatin1Char('/'));
    const QString pack = name.left(slash) == QLatin1String("maki") ? QStringLiteral("@mapbox/maki")
                                                                   : QStringLiteral("@rapideditor/temaki");
    const QString path = iconFolder() + QLatin1Char('/') + pack + QStringLiteral("/icons/") + name.mid(slash + 1) +
                         QStringLiteral(".svg");
    return QFileInfo::exists(path) ? path : QString();
}

// Draws an icon file in one colour into a square; false when it cannot be read.
bool drawIcon(QPainter& p, const QString& path, const QRectF& box, const QColor& color, qreal dpr)
{
#ifdef KESTROVA_HAVE_SVG
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return false;
    // Rendered off screen at device resolution, rounded up, so the icon stays sharp on
    // high-density screens.
    QImage icon(static_cast<int>(std::ceil(box.width() * dpr)), static_cast<int>(std::ceil(box.height() * dpr)),
                QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter ip(&icon);
    ip.setRenderHint(QPainter::Antialiasing);
    svg.render(&ip, QRectF(0, 0, icon.width(), icon.height()));
    // SourceIn keeps only the SVG's alpha and paints it in the one colour, giving a silhouette.
    ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ip.fillRect(icon.rect(), color);
    ip.end();
    // With the ratio set, drawImage places the icon at its logical size inside box.
    icon.setDevicePixelRatio(dpr);
    p.drawImage(box.topLeft(), icon);
    return true;
#else
    Q_UNUSED(p);
    Q_UNUSED(path);
    Q_UNUSED(box);
    Q_UNUSED(color);
    Q_UNUSED(dpr);
    return false;
#endif
}

// The square an icon takes on each base.
QRectF iconBox(Base base, qreal s)
{
    switch (base) {
    case Base::Diamond:
        // Diamonds get a 9-unit box and triangles an 8-unit one, because both shapes leave less
        // room inside than the 11-unit box of the others.
        return QRectF(s / 2 - 4.5, s / 2 - 4.5, 9, 9);
    case Base::Triangle:
        // Placed low, toward the wide base of the triangle.
        return QRectF(s / 2 - 4, s - 11, 8, 8);
    default:
        return QRectF(s / 2 - 5.5, s / 2 - 5.5, 11, 11);
    }
}

QImage paintSymbol(int n, qreal dpr)
{
    // Example: with a ratio of 1.5 the image is ceil(1.5 × kSymbolSize) pixels square. All drawing
    // below uses logical units.
    const int px = static_cast<int>(std::ceil(kSymbolSize * dpr));
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal s = kSymbolSize;
    QString glyph;
    QColor fill;
    Base base;
    if (const SymbolLook* look = lookFor(n)) {
        base = look->base;
        fill = QColor::fromRgba(look->fill);
        glyph = QString::fromUtf8(look->glyph);
    } else if (n >= 208 && n <= 215) {
        base = Base::Circle;
        fill = QColor(255, 255, 255);
        // 208 shows "1", and so on up to 215, which shows "8".
        glyph = QString::number(n - 207);
    } else {
        // Numbers without a picture of their own: a pin tinted by the number.
        base = Base::Circle;
        // The hue is spread by the number: symbol 5 gives hue 235.
        fill = QColor::fromHsv((n * 47) % 360, 150, 200);
        glyph = QString::number(n);
    }
    drawBase(p, base, fill, s);
    // On light fills (lightness above 150), such as the white 208..215 circles, the glyph or icon
    // is drawn black; on other fills it is white.
    const bool dark = fill.lightness() > 150;
    const SymbolLook* look = lookFor(n);
    const QString icon = look ? iconPath(look->icon) : QString();
    // An icon that draws replaces the glyph, so the glyph is only a fallback. Entries with neither
    // a glyph nor an icon show just the base.
    if (!icon.isEmpty() && drawIcon(p, icon, iconBox(base, s), dark ? QColor(0, 0, 0) : QColor(255, 255, 255), dpr))
        glyph.clear();
    if (!glyph.isEmpty()) {
        QFont f(QStringLiteral("DejaVu Sans"));
        // Text size shrinks with length: 10 pixels for one character, 7 for two, 6 for three or
        // more. The length is counted in UTF-16 units.
        f.setPixelSize(glyph.size() >= 3 ? 6 : (glyph.size() == 2 ? 7 : 10));
        f.setBold(true);
        p.setFont(f);
        p.setPen(dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
        QRectF tr(0, 0, s, s);
        // Moved two units down, toward the wider part of the triangle.
        if (base == Base::Triangle)
            tr.translate(0, 2);
        p.drawText(tr, Qt::AlignCenter, glyph);
    }
    p.end();
    return img;
}

}  // namespace

// The table is built once for numbers 0..255. Pins anchor at the bottom tip, flags at the foot of
// the pole (x = 3), and all other symbols at the centre. Example: 300 is clamped and gets the
// entry for 255.
QPointF symbolHotSpot(int symbol)
{
    static const auto table = [] {
        std::array<QPointF, kMaxSymbolNumber + 1> t;
        for (int n = 0; n <= kMaxSymbolNumber; ++n) {
            const SymbolLook* look = lookFor(n);
            if (look && look->base == Base::Pin)
                t[n] = QPointF(kSymbolSize / 2.0, kSymbolSize - 1.0);
            else if (look && look->base == Base::Flag)
                t[n] = QPointF(3.0, kSymbolSize - 1.0);
            else
                t[n] = QPointF(kSymbolSize / 2.0, kSymbolSize / 2.0);
        }
        return t;
    }();
    return table[static_cast<size_t>(std::clamp(symbol, 0, kMaxSymbolNumber))];
}

// Gives an empty result without SVG support, even when the icon file exists, matching the fact
// that paintSymbol then draws no icon.
QString symbolIconFile(int symbol)
{
    const SymbolLook* look = lookFor(symbol);
    if (!look)
        return QString();
#ifdef KESTROVA_HAVE_SVG
    return iconPath(look->icon);
#else
    return QString();
#endif
}

// True for table numbers and for the numbered circles 208..215. Other numbers still get the tinted
// fallback picture.
bool hasOwnSymbolPicture(int symbol) { return lookFor(symbol) != nullptr || (symbol >= 208 && symbol <= 215); }

const QImage& symbolImage(int symbol, qreal devicePixelRatio)
{
    // nodes stay put when the cache grows: callers keep the pictures they got
    static std::unordered_map<qint64, QImage> cache;
    // The ratio times 100, rounded, goes above bit 16, and the symbol's low 16 bits below it.
    // Example: ratio 1.5 and symbol 14 give (150 << 16) | 14.
    const qint64 key = (static_cast<qint64>(std::lround(devicePixelRatio * 100)) << 16) | (symbol & 0xffff);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, paintSymbol(symbol, devicePixelRatio)).first;
    return it->second;
}

}  // namespace mapctl
