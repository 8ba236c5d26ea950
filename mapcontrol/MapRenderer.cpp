/*
 * Draws a map document in layers: a cached basemap image (vector land, countries, lakes, coasts,
 * rivers and borders, raster tiles at street level, a graticule, grey bands beyond the poles),
 * then a frame that adds shapes, place names and pushpins, then credit and notice texts in the
 * lower corners. render first tries to shift the kept frame while panning (drawMovedFrame).
 * Failing that, it redraws the kept frame when the view and revision match or only far-off
 * pushpins changed; otherwise it calls compose, which starts from base. base is keyed by a hash of
 * its inputs, and compose records the view in m_frameView, which the later checks compare against.
 * m_tilesShown, set in base, decides whether place names are drawn and which credits show.
 */
#include "MapRenderer.h"

#include "Basemap.h"
#include "Geo.h"
#include "MapData.h"
#include "MapDocument.h"
#include "PinIndex.h"
#include "PinPlacement.h"
#include "PlaceNames.h"
#include "Symbols.h"
#include "TileCache.h"
#include "ViewGeom.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mapctl {

namespace {

// Colours and switches of one style: political fills countries from kPolitical, and graticuleOn
// draws latitude and longitude lines.
struct Palette {
    QColor sea, land, coast, border, graticule;
    bool political = false;
    bool graticuleOn = false;
};

// Unknown styles fall back to the road palette; the three styles with graticuleOn false also get a
// fully transparent graticule colour.
Palette paletteFor(int style)
{
    switch (style) {
    case kStyleRoadData:
        return {QColor(0xb5, 0xd0, 0xe0), QColor(0xf4, 0xf1, 0xea), QColor(0x7f, 0xa6, 0xbc),
                QColor(0x9c, 0x7f, 0x9c), QColor(0x9f, 0xb8, 0xc8, 110), false, true};
    case kStyleData:
        return {QColor(0xfb, 0xfb, 0xfb), QColor(0xe1, 0xe1, 0xe1), QColor(0x9a, 0x9a, 0x9a),
                QColor(0x8c, 0x8c, 0x8c), QColor(0xc8, 0xc8, 0xc8, 120), false, true};
    case kStyleTerrain:
        return {QColor(0x8f, 0xb8, 0xd8), QColor(0xcb, 0xdb, 0xaa), QColor(0x5f, 0x86, 0x59),
                QColor(0x8b, 0x76, 0x5a), QColor(0, 0, 0, 0), false, false};
    case kStylePolitical:
        return {QColor(0xa6, 0xc8, 0xe6), QColor(0xee, 0xe8, 0xd5), QColor(0x55, 0x70, 0x88),
                QColor(0x50, 0x50, 0x50), QColor(0, 0, 0, 0), true, false};
    case kStyleRoad:
    default:
        return {QColor(0xaa, 0xd3, 0xdf), QColor(0xf2, 0xef, 0xe9), QColor(0x8f, 0xb5, 0xc4),
                QColor(0xa5, 0x8f, 0xab), QColor(0, 0, 0, 0), false, false};
    }
}

// Country fills, picked by a piece's colorIndex modulo 6.
const QColor kPolitical[6] = {QColor(0xf7, 0xe3, 0xa1), QColor(0xc9, 0xe4, 0xb4), QColor(0xf4, 0xc7, 0xb8),
                              QColor(0xd4, 0xc9, 0xe8), QColor(0xbf, 0xdf, 0xe0), QColor(0xf0, 0xd0, 0xe0)};

// Place-name pixel sizes indexed by the document's labelFont clamped to 0..4; e.g. labelFont 2
// gives 11-pixel names.
const int kLabelPixels[5] = {15, 13, 11, 10, 8};

QColor lineColor(int rgb)
{
    if (rgb < 0)
        return QColor(0x1f, 0x4f, 0xbf);  // the map's default line colour
    // The colour is packed with red in the low byte, so 0x0000ff is pure red and 0xff0000 pure
    // blue; any negative value picks the default above.
    return QColor(rgb & 0xff, (rgb >> 8) & 0xff, (rgb >> 16) & 0xff);
}

// Folds the bit pattern of a double into a running hash; integers passed in are converted to
// double first. Values equal as numbers but differing in bits, such as 0.0 and -0.0, give
// different keys.
std::uint64_t mix(std::uint64_t h, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Fills a triangular arrowhead at tip, pointing away from from, as long as it is wide; e.g. weight
// 2 gives size 9, so 9 pixels long with corners 4.5 pixels either side of the line.
void drawArrow(QPainter& p, QPointF tip, QPointF from, double weight)
{
    const double len = std::hypot(tip.x() - from.x(), tip.y() - from.y());
    // A zero-length line has no direction; returning here avoids dividing by zero below.
    if (len < 1e-6)
        return;
    const QPointF dir((tip.x() - from.x()) / len, (tip.y() - from.y()) / len);
    const double size = 6.0 + weight * 1.5;
    const QPointF normal(-dir.y(), dir.x());
    const QPointF base = tip - dir * size;
    const QPointF pts[] = {tip, base + normal * (size * 0.5), base - normal * (size * 0.5)};
    p.drawPolygon(pts, 3);
}

}  // namespace

namespace {

// Street level: from this tile zoom on the road and terrain styles show raster tiles.
constexpr int kStreetZoom = 12;
// Finest tile zoom requested; views finer than this enlarge zoom-19 tiles.
constexpr int kMaxTileZoom = 19;

// Latitude in degrees of the top edge of tile row y out of n rows (Web Mercator): row 0 starts at
// about 85.05°N and row n/2 at the equator.
double mercatorLatitude(int y, int n)
{
    return geo::radToDeg(std::atan(std::sinh(geo::kPi * (1.0 - 2.0 * y / n))));
}

}  // namespace

// Returns -1 (no tiles) for styles other than road, road-data and terrain, or below street level.
// g.s*g.k is pixels per degree of longitude, so times 360 it is the world's width in pixels, and
// over 256 the tiles across it. E.g. about 2913 pixels per degree gives log2(4096) = zoom 12.
int MapRenderer::tileZoomFor(int style, const ViewGeom& g)
{
    if (style != kStyleRoad && style != kStyleRoadData && style != kStyleTerrain)
        return -1;
    // the zoom whose 256-pixel tiles come nearest the view's scale
    const int z = static_cast<int>(std::lround(std::log2(g.s * g.k * 360.0 / 256.0)));
    if (z < kStreetZoom)
        return -1;
    return std::min(z, kMaxTileZoom);
}

// Covers the view's latitude band, clipped to the Mercator limit, with tiles of zoom z. Each tile
// is stretched between its edge latitudes using the same linear degree-to-pixel mapping as the
// basemap. Returns whether any tile was drawn; it is false too when the band is empty or needs
// more than 400 tiles.
bool MapRenderer::drawTiles(QPainter& p, const ViewGeom& g, int z)
{
    const int n = 1 << z;
    const double halfLon = (g.w / 2.0) / (g.s * g.k), halfLat = (g.h / 2.0) / g.s;
    const double latTop = std::min(85.05, g.clat + halfLat), latBottom = std::max(-85.05, g.clat - halfLat);
    if (latTop <= latBottom)
        return false;
    const auto tileY = [n](double lat) {
        const double r = geo::degToRad(lat);
        return static_cast<int>(std::floor((1.0 - std::asinh(std::tan(r)) / geo::kPi) / 2.0 * n));
    };
    // Columns are not clamped: past the antimeridian they run below 0 or above n-1, keep their own
    // x, and are wrapped only to pick the tile.
    const int y0 = std::clamp(tileY(latTop), 0, n - 1), y1 = std::clamp(tileY(latBottom), 0, n - 1);
    const double lonLeft = g.clon - halfLon;
    const int x0 = static_cast<int>(std::floor((lonLeft + 180.0) / 360.0 * n));
    const int x1 = static_cast<int>(std::floor((g.clon + halfLon + 180.0) / 360.0 * n));
    // E.g. a 20 by 20 grid is the most drawn.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 400)
        return false;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    bool any = false;
    for (int ty = y0; ty <= y1; ++ty) {
        // Edges are rounded to whole pixels, so neighbouring tiles share an edge without gaps or
        // overlaps.
        const double top = std::round(g.cy - (mercatorLatitude(ty, n) - g.clat) * g.s);
        const double bottom = std::round(g.cy - (mercatorLatitude(ty + 1, n) - g.clat) * g.s);
        for (int tx = x0; tx <= x1; ++tx) {
            const int wrapped = ((tx % n) + n) % n;
            const double left = std::round(g.cx + (tx * 360.0 / n - 180.0 - g.clon) * g.s * g.k);
            const double right = std::round(g.cx + ((tx + 1) * 360.0 / n - 180.0 - g.clon) * g.s * g.k);
            const QRectF target(left, top, right - left, bottom - top);
            // Per the header, with fetching on, missing tiles are fetched in the background;
            // otherwise only what is at hand is used.
            QImage tile = m_fetchTiles ? m_tiles->tile(z, wrapped, ty, true) : m_tiles->tileNow(z, wrapped, ty);
            QRectF source(0, 0, tile.width(), tile.height());
            // meanwhile a coarser tile already at hand, enlarged
            for (int up = 1; tile.isNull() && up <= 4 && z - up >= 0; ++up) {
                tile = m_tiles->inMemory(z - up, wrapped >> up, ty >> up);
                if (!tile.isNull()) {
                    const double part = 1.0 / (1 << up);
                    const int mask = (1 << up) - 1;
                    source = QRectF((wrapped & mask) * part * tile.width(), (ty & mask) * part * tile.height(),
                                    part * tile.width(), part * tile.height());
                }
            }
            if (tile.isNull())
                continue;
            p.drawImage(target, tile, source);
            any = true;
        }
    }
    p.restore();
    return any;
}

// Tile attribution only when the last basemap showed tiles, and the place-name credit only when
// names were drawn; empty when neither applies.
QString MapRenderer::credits() const
{
    QStringList parts;
    if (m_tilesShown && m_tiles)
        parts << m_tiles->attribution();
    if (!m_places.drawn().empty())
        parts << PlaceNames::credit();
    return parts.join(QStringLiteral("  |  "));
}

namespace {

// compose reserves the lower-left box of this same text, so place names stay clear of the notice
// even before it shows.
const char* const kOfflineNotice = "Street tiles are not available offline";

// The box of a text in a lower corner of the map.
QRect cornerBox(const QFontMetrics& fm, const QString& text, bool right, QSize size)
{
    // Padding of 4 pixels left and right and 2 above and below the text.
    const int w = fm.horizontalAdvance(text) + 8, h = fm.height() + 4;
    return QRect(right ? size.width() - w : 0, size.height() - h, w, h);
}

// Used both for drawing the corners and in compose for reserving their boxes, so the two match.
QFont cornerFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    return font;
}

}  // namespace

// Empty unless the last frame was at a tile zoom (tileGeneration ≥ 0) yet showed no tile, and no
// fetch can still bring one: fetching is off or nothing is pending.
QString MapRenderer::notice() const
{
    // street level in a style with tiles, none drawn and none on the way
    if (m_frameValid && m_frameView.tileGeneration >= 0 && !m_tilesShown && m_tiles && (!m_fetchTiles || m_tiles->pending() == 0))
        return QString::fromLatin1(kOfflineNotice);
    return QString();
}

// Drawn over the finished picture on each call, so corner texts are never part of m_base or
// m_frame and always reflect the current state.
void MapRenderer::drawAttribution(QPainter& p, QSize size) const
{
    const QString credit = credits(), note = notice();
    if (credit.isEmpty() && note.isEmpty())
        return;
    const QFont font = cornerFont();
    p.save();
    p.setFont(font);
    const QFontMetrics fm(font);
    const auto corner = [&](const QString& text, bool right) {
        const QRect box = cornerBox(fm, text, right, size);
        p.fillRect(box, QColor(255, 255, 255, 190));
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(box, Qt::AlignCenter, text);
    };
    if (!credit.isEmpty())
        corner(credit, true);
    if (!note.isEmpty())
        corner(note, false);
    p.restore();
}

// Returns the cached m_base when the hash of everything it depends on is unchanged. The tile cache
// generation enters only at a tile zoom, so arriving tiles do not redraw views without tiles. The
// reference stays valid until the next call redraws m_base.
const QImage& MapRenderer::base(const MapDocument& doc, QSize size, qreal dpr)
{
    const MapData& d = doc.data();
    Basemap& bm = Basemap::instance();
    std::uint64_t key = 1469598103934665603ULL;
    key = mix(key, d.centerLat);
    key = mix(key, d.centerLon);
    key = mix(key, d.scale);
    key = mix(key, size.width());
    key = mix(key, size.height());
    key = mix(key, d.style);
    key = mix(key, dpr);
    key = mix(key, bm.available() ? 1.0 : 0.0);
    key = mix(key, bm.generation());
    const ViewGeom view = viewOf(d, size);
    const int zoom = tileZoomFor(d.style, view);
    if (zoom >= 0 && m_tiles)
        key = mix(key, 1000.0 + m_tiles->generation());
    if (key == m_baseKey && !m_base.isNull())
        return m_base;
    // A cache hit above keeps the value set when this same key was drawn; a redraw sets it again
    // only if drawTiles draws something.
    m_tilesShown = false;

    // Rounded up so a fractional ratio still covers the last pixel; e.g. 301 logical pixels at 1.5
    // give 452.
    const QSize px(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
    if (m_base.size() != px)
        m_base = QImage(px, QImage::Format_RGB32);
    m_base.setDevicePixelRatio(dpr);
    const Palette pal = paletteFor(d.style);
    m_base.fill(pal.sea);

    QPainter p(&m_base);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewGeom g = viewOf(d, size);
    const double halfLon = (g.w / 2.0) / (g.s * g.k);
    const double halfLat = (g.h / 2.0) / g.s;
    const double lonMin = g.clon - halfLon, lonMax = g.clon + halfLon;
    const QRectF latBand(-1e9, g.clat - halfLat, 2e9, 2 * halfLat);

    if (bm.available()) {
        const Basemap::Level level = Basemap::levelFor(g.s);
        // With waiting, exactly the layer of this scale; without it, whatever layer of that or a
        // coarser level is available.
        const Basemap::Layer& layer = m_waitForData ? bm.layer(level) : bm.layerOrCoarser(level);
        // copies of the world side by side, as far as the view reaches
        const double dataLeft = layer.bounds.isNull() ? -180.0 : layer.bounds.left();
        const double dataRight = layer.bounds.isNull() ? 180.0 : layer.bounds.right();
        // Copy c shows the data shifted by c*360 degrees; the range runs from the first copy whose
        // right edge reaches lonMin to the last whose left edge reaches lonMax. Extra copies cost
        // only the bounds tests in pass.
        const int firstCopy = static_cast<int>(std::floor((lonMin - dataRight) / 360.0));
        const int lastCopy = static_cast<int>(std::ceil((lonMax - dataLeft) / 360.0));
        QPen coast(pal.coast, 0.8);
        coast.setCosmetic(true);
        QPen border(pal.border, 0.9, Qt::DashLine);
        border.setCosmetic(true);
        struct Copy {
            QRectF view;
            QTransform transform;
        };
        QVector<Copy> copies;
        for (int copy = firstCopy; copy <= lastCopy; ++copy) {
            const double shift = copy * 360.0;
            // Maps (lon, lat) to pixels as x = cx + (lon + shift - clon)*s*k and y = cy - (lat -
            // clat)*s; the negative y scale is because latitude grows upward.
            copies.append({QRectF(lonMin - shift, latBand.y(), lonMax - lonMin, latBand.height()),
                           QTransform(g.s * g.k, 0, 0, -g.s, g.cx + (shift - g.clon) * g.s * g.k, g.cy + g.clat * g.s)});
        }
        // each layer over all copies before the next layer
        const auto pass = [&](const QVector<Basemap::Piece>& pieces, auto&& draw) {
            for (const Copy& c : copies) {
                p.setTransform(c.transform);
                for (const Basemap::Piece& piece : pieces)
                    if (piece.bounds.intersects(c.view))
                        draw(piece);
            }
        };
        // areas without antialiasing, so that tiles meet without seams; the
        // antialiased coast line covers their edges
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.land);
        pass(layer.land, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        if (pal.political) {
            pass(layer.countries, [&](const Basemap::Piece& piece) {
                p.setBrush(kPolitical[piece.colorIndex % 6]);
                p.drawPath(piece.path);
            });
        }
        p.setBrush(pal.sea);
        pass(layer.lakes, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(coast);
        pass(layer.coast, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        pass(layer.lakeShores, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        QPen river(pal.sea.darker(130), 0.8);
        river.setCosmetic(true);
        p.setPen(river);
        pass(layer.rivers, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        QPen province(pal.border, 0.6, Qt::DotLine);
        province.setCosmetic(true);
        p.setPen(province);
        pass(layer.provinces, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        p.setPen(border);
        pass(layer.borders, [&](const Basemap::Piece& piece) { p.drawPath(piece.path); });
        // Tiles, graticule and pole bands below use pixel coordinates.
        p.resetTransform();
    }

    // Tiles go over the vector basemap, which therefore still shows wherever a tile is missing.
    if (zoom >= 0 && m_tiles)
        m_tilesShown = drawTiles(p, g, zoom);

    if (pal.graticuleOn) {
        // lines every 10 degrees (finer when zoomed in)
        double step = 10.0;
        // g.s is pixels per degree of latitude; e.g. s = 100 gives lines every degree, s = 1000
        // every 0.1 degree.
        if (g.s > 60)
            step = 1.0;
        if (g.s > 600)
            step = 0.1;
        QPen pen(pal.graticule, 1.0);
        p.setPen(pen);
        const double latTop = std::min(90.0, g.clat + halfLat), latBottom = std::max(-90.0, g.clat - halfLat);
        for (double lat = std::ceil(latBottom / step) * step; lat <= latTop; lat += step) {
            const double y = g.cy - (lat - g.clat) * g.s;
            p.drawLine(QPointF(0, y), QPointF(g.w, y));
        }
        // Longitude lines are skipped when more than 400 would be drawn; the latitude lines are
        // bounded by the ±90 clamp.
        if ((lonMax - lonMin) / step < 400) {
            for (double lon = std::ceil(lonMin / step) * step; lon <= lonMax; lon += step) {
                const double x = g.cx + (lon - g.clon) * g.s * g.k;
                p.drawLine(QPointF(x, 0), QPointF(x, g.h));
            }
        }
    }
    // beyond the poles
    const double yNorth = g.cy - (90.0 - g.clat) * g.s;
    const double ySouth = g.cy - (-90.0 - g.clat) * g.s;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    if (yNorth > 0)
        p.drawRect(QRectF(0, 0, g.w, yNorth));
    if (ySouth < g.h)
        p.drawRect(QRectF(0, ySouth, g.w, g.h - ySouth));
    p.end();
    // The key is stored only after a complete redraw.
    m_baseKey = key;
    return m_base;
}

void MapRenderer::setPanning(bool on)
{
    // Toggling drops the kept frame, since a panning frame carries a margin and a still one does
    // not.
    if (m_panning == on)
        return;
    m_panning = on;
    m_frameValid = false;
}

namespace {

// Margin drawn round the view while panning, in logical pixels.
int panMargin(QSize size) { return std::max(size.width(), size.height()) / 4; }

}  // namespace

void MapRenderer::render(const MapDocument& doc, QPainter& p, qreal dpr, QSize size)
{
    const MapData& d = doc.data();
    if (size.isEmpty())
        size = QSize(d.width, d.height);
    if (m_panning && drawMovedFrame(doc, p, size, dpr))
        return;
    // While panning, the frame is composed larger than the view, so later small moves can be
    // served by drawMovedFrame.
    const int margin = m_panning ? panMargin(size) : 0;
    // nothing changed since the last frame: it is drawn again as it is
    const FrameView& f = m_frameView;
    // Compares every input of the kept frame; the tile generation only counts when that frame was
    // at a tile zoom.
    const bool sameView = m_frameValid && f.doc == d.serial && f.size == size && f.dpr == dpr && f.margin == margin &&
                          f.lat == d.centerLat && f.lon == d.centerLon && f.scale == d.scale && f.style == d.style &&
                          f.basemapGeneration == Basemap::instance().generation() &&
                          (f.tileGeneration < 0 || !m_tiles || f.tileGeneration == m_tiles->generation());
    // With the same view but a newer revision, the frame still serves when changesOutOfReach
    // proves only distant pushpins changed.
    const bool current = sameView && (f.revision == d.revision || changesOutOfReach(d));
    if (!current)
        compose(doc, size, dpr, margin);
    // With a margin, the source rectangle skips it in device pixels, so the view's own part of the
    // frame is drawn.
    if (margin == 0)
        p.drawImage(QPointF(0, 0), m_frame);
    else
        p.drawImage(QRectF(0, 0, size.width(), size.height()), m_frame,
                    QRectF(margin * dpr, margin * dpr, size.width() * dpr, size.height() * dpr));
    drawAttribution(p, size);
}

// Walks the pushpin log newest first back to the frame's revision, counting expected down. An
// entry at expected + 1 is another change of a revision already counted; any other revision is a
// gap. E.g. frame 7, document 9, log 8, 9, 9: 9 gives 8, the second 9 passes, 8 gives 7, which
// matches. A revision missing from the log leaves expected above the frame's and fails.
bool MapRenderer::changesOutOfReach(const MapData& d)
{
    FrameView& f = m_frameView;
    // every revision since the frame must be a logged pushpin change
    quint64 expected = d.revision;
    for (auto it = d.pinChanges.rbegin(); it != d.pinChanges.rend() && it->revision > f.revision; ++it) {
        if (it->revision == expected)
            --expected;
        else if (it->revision != expected + 1)
            return false;
        if (inPinReach(f.geom, f.geom.at(it->lat, it->lon)))
            return false;
    }
    if (expected != f.revision)
        return false;
    // The frame adopts the revision, so the next check starts from here.
    f.revision = d.revision;
    return true;
}

// Shifts the kept frame to the new centre instead of composing, as long as only the centre moved
// and the frame still covers the whole view. r is the change of horizontal stretch with latitude;
// beyond 2% the scaled frame would look wrong. E.g. view 800 wide, margin 200, unmoved: tx = 400 -
// 600 = -200; a move of 250 pixels sideways gives tx = 50 > 0 and a full redraw.
bool MapRenderer::drawMovedFrame(const MapDocument& doc, QPainter& p, QSize size, qreal dpr)
{
    const MapData& d = doc.data();
    const FrameView& f = m_frameView;
    if (!m_frameValid || f.doc != d.serial || f.size != size || f.dpr != dpr || f.scale != d.scale || f.style != d.style ||
        f.baseKey != m_baseKey)
        return false;
    // a basemap read meanwhile is drawn anew
    Basemap& bm = Basemap::instance();
    if (bm.generation() != f.basemapGeneration || (f.tileGeneration >= 0 && m_tiles && m_tiles->generation() != f.tileGeneration))
        return false;
    const double k = geo::viewStretch(d.centerLat);
    const double r = k / f.stretch;
    if (std::abs(r - 1.0) > 0.02)
        return false;
    const double w = size.width(), h = size.height(), m = f.margin;
    const double frameW = w + 2 * m, frameH = h + 2 * m;
    // where the frame's pixels lie in the view now
    double tx = w / 2 - (m + w / 2) * r + geo::longitudeDelta(f.lon, d.centerLon) * d.scale * k;
    // Moving the centre north by one degree moves the frame down by d.scale pixels; the vertical
    // scale stays 1 because d.scale must match.
    double ty = -m + (d.centerLat - f.lat) * d.scale;
    // Unscaled frames are aligned to whole device pixels, so the image is copied sharp.
    if (r == 1.0) {
        tx = std::round(tx * dpr) / dpr;
        ty = std::round(ty * dpr) / dpr;
    }
    if (tx > 0 || ty > 0 || tx + r * frameW < w || ty + frameH < h)
        return false;
    p.save();
    p.setTransform(QTransform(r, 0, 0, 1, tx, ty), true);
    p.drawImage(QPointF(0, 0), m_frame);
    p.restore();
    drawAttribution(p, size);
    return true;
}

// Paints shapes, place names and pushpins over a copy of the basemap sized to the view plus the
// margin on every side, then records what the frame was drawn for in m_frameView.
void MapRenderer::compose(const MapDocument& doc, QSize size, qreal dpr, int margin)
{
    ++m_composed;
    const MapData& d = doc.data();
    const QSize full(size.width() + 2 * margin, size.height() + 2 * margin);
    m_frame = base(doc, full, dpr);
    // m_frame shares its pixels with m_base after the assignment; detaching copies them, so
    // painting here leaves the cached basemap untouched.
    m_frame.detach();
    QPainter p(&m_frame);
    const ViewGeom g = viewOf(d, full);
    // 40 pixels of slack keep thick lines, arrowheads and halos just outside the frame from being
    // culled.
    const QRectF viewRect(-40, -40, g.w + 80, g.h + 80);

    // shapes
    p.setRenderHint(QPainter::Antialiasing);
    QVector<QLineF> batch;
    QPen batchPen;
    bool batchOpen = false;
    // Consecutive plain lines with one pen are collected and drawn by a single drawLines; flush
    // runs before anything else is drawn, so the drawing order stays the shapes' order.
    const auto flush = [&] {
        if (batchOpen && !batch.isEmpty()) {
            p.setPen(batchPen);
            p.drawLines(batch);
        }
        batch.clear();
        batchOpen = false;
    };
    for (const auto& [id, s] : d.shapes) {
        if (!s.format.visible)
            continue;
        // Weights below 1 still draw one pixel wide.
        QPen pen(lineColor(s.format.color), std::max(1, s.format.weight));
        // round ends only where they show; thin lines stroke much faster with flat ones
        pen.setCapStyle(s.format.weight > 2 ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        const bool selected = d.selectedKind == SelectionKind::Shape && d.selectedId == id;
        if (s.kind == kShapeLine) {
            const QPointF a = g.at(s.lat1, s.lon1);
            const QPointF b(g.xFrom(a.x(), s.lon1, s.lon2), g.cy - (s.lat2 - g.clat) * g.s);
            // Normalized because the end may lie left of or above the start; a 1-pixel slack keeps
            // horizontal and vertical lines from having an empty box.
            if (!viewRect.intersects(QRectF(a, b).normalized().adjusted(-1, -1, 1, 1)))
                continue;
            // Arrows and the selection need their own pens and brushes, so these lines break the
            // batch.
            if (s.format.beginArrow || s.format.endArrow || selected) {
                flush();
                if (selected) {
                    p.setPen(QPen(QColor(255, 200, 0, 200), pen.widthF() + 6, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(a, b);
                }
                p.setPen(pen);
                p.drawLine(a, b);
                p.setBrush(pen.color());
                if (s.format.beginArrow)
                    drawArrow(p, a, b, s.format.weight);
                if (s.format.endArrow)
                    drawArrow(p, b, a, s.format.weight);
                p.setBrush(Qt::NoBrush);
                continue;
            }
            if (!batchOpen || pen != batchPen) {
                flush();
                batchPen = pen;
                batchOpen = true;
            }
            batch.append(QLineF(a, b));
        } else {
            flush();
            // s.width is the diameter in s.unit; half of it over the earth's radius in the same
            // unit is the circle's angular radius in radians.
            const double angle = (s.width / 2.0) / geo::earthRadius(s.unit);
            const QPointF c = g.at(s.lat1, s.lon1);
            QPolygonF ring;
            // 73 points at bearings every 5 degrees, the last equal to the first, so the polyline
            // closes.
            for (int i = 0; i <= 72; ++i) {
                double la = 0, lo = 0;
                geo::destination(s.lat1, s.lon1, geo::degToRad(i * 5.0), angle, la, lo);
                ring << QPointF(g.xFrom(c.x(), s.lon1, lo), g.cy - (la - g.clat) * g.s);
            }
            if (!viewRect.intersects(ring.boundingRect()))
                continue;
            p.setBrush(Qt::NoBrush);
            if (selected) {
                p.setPen(QPen(QColor(255, 200, 0, 200), pen.widthF() + 6));
                p.drawPolyline(ring);
            }
            p.setPen(pen);
            p.drawPolyline(ring);
        }
    }
    flush();
    // names of places under the pushpins, clear of their symbols and labels
    // and of the texts in the lower corners
    m_placement.place(d, g, dpr, m_fullScan, m_pins);
    // No place names over raster tiles, which carry their own.
    if (m_tilesShown) {
        m_places.clear();
    } else {
        const QFontMetrics fm(cornerFont());
        // Boxes are measured in view coordinates and shifted by the margin into the frame's; the
        // notice box is reserved only at a tile zoom.
        std::vector<QRectF> corners = {cornerBox(fm, PlaceNames::credit(), true, size).translated(margin, margin)};
        if (tileZoomFor(d.style, g) >= 0)
            corners.push_back(cornerBox(fm, QString::fromLatin1(kOfflineNotice), false, size).translated(margin, margin));
        m_places.draw(p, d, g, dpr, kLabelPixels[std::clamp(d.labelFont, 0, 4)], m_waitForData, m_pins, corners);
    }
    paintPins(p, d, dpr);
    // the layout points into the map's pushpins: not kept past the frame
    m_pins.clear();
    p.end();

    FrameView& f = m_frameView;
    f.lat = d.centerLat;
    f.lon = d.centerLon;
    f.scale = d.scale;
    f.stretch = g.k;
    f.size = size;
    f.margin = margin;
    f.dpr = dpr;
    f.style = d.style;
    f.revision = d.revision;
    f.baseKey = m_baseKey;
    f.basemapGeneration = Basemap::instance().generation();
    // -1 when the frame is not at a tile zoom, so arriving tiles do not invalidate it.
    f.tileGeneration = (m_tiles && tileZoomFor(d.style, g) >= 0) ? m_tiles->generation() : -1;
    f.doc = d.serial;
    f.geom = g;
    m_frameValid = true;
}

// Each symbol image is looked up once per frame and number, then reused; symbols out of range are
// clamped to 0..kMaxSymbol.
void MapRenderer::paintPins(QPainter& p, const MapData& d, qreal dpr)
{
    if (m_pins.shown.empty())
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // bottom first, each label with its symbol
    const QImage* pictures[kMaxSymbol + 1] = {};
    for (auto it = m_pins.shown.rbegin(); it != m_pins.shown.rend(); ++it) {
        const int n = std::clamp(it->pin->symbol, 0, static_cast<int>(kMaxSymbol));
        if (!pictures[n])
            pictures[n] = &symbolImage(n, dpr);
        p.drawImage(it->topLeft, *pictures[n]);
        if (it->label >= 0)
            p.drawImage(m_pins.labels[it->label].at, m_pins.labels[it->label].image);
    }
    const quint64 selected = d.selectedKind == SelectionKind::Pushpin ? d.selectedId : 0;
    // The selection box is drawn after every symbol, so no other pushpin covers it; it lies 2
    // pixels outside the symbol's square.
    for (const PinLayout::Shown& s : m_pins.shown) {
        if (s.pin->id == selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 140, 0), 2));
            p.drawRect(QRectF(s.topLeft.x() - 2, s.topLeft.y() - 2, kSymbolSize + 4, kSymbolSize + 4));
        }
    }
}

// Draws at a ratio of 1 over white into an image of the given size, through the same render path
// and caches as the window.
QImage MapRenderer::renderImage(const MapDocument& doc, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    render(doc, p, 1.0, size);
    p.end();
    return img;
}

}  // namespace mapctl
