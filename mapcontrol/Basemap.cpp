/*
 * Loads world map layers at three levels of detail from TopoJSON land and country files plus shore
 * lines, and turns them into tiled filled pieces and short line runs, each with bounds for quick
 * culling. decodeTopoJson rebuilds rings from shared arcs, unwraps longitudes across the 180th
 * meridian, finds neighbouring features through arcs they share and colours them greedily. Basemap
 * is one process-wide object: layer() loads on the calling thread, while layerOrCoarser() starts
 * reader threads and meanwhile returns the finest coarser layer already loaded. Readers post their
 * result back with a queued call that emits layerReady. stopReaders, run as a post routine, sets
 * m_cancel and joins every reader; m_generation grows whenever layer contents change.
 */
#include "Basemap.h"
#include "DataFiles.h"
#include "ShoreData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <cmath>
#include <memory>
#include <thread>

namespace mapctl {

namespace {

// A folder counts as map data only if this coarse land file is in it.
const char* const kProbeFile = "land-110m.json";

bool hasData(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kProbeFile));
}

// The environment variable wins, and so does its world-atlas subfolder; only when it is unset are
// the listed relative locations handed to findNpmFolder with hasData as the test.
QString findFolder()
{
    const QString env = qEnvironmentVariable("KESTROVA_MAPDATA");
    if (!env.isEmpty()) {
        if (hasData(env))
            return env;
        const QString sub = env + QStringLiteral("/node_modules/world-atlas");
        if (hasData(sub))
            return sub;
        return QString();  // an explicit setting that holds no data means: no basemap
    }
    return findNpmFolder({QStringLiteral("third_party/npm/node_modules/world-atlas"), QStringLiteral("share/kestrova/world-atlas"),
                          QStringLiteral("world-atlas")},
                         QStringLiteral("world-atlas"), hasData);
}

struct ArcSet {
    QVector<QVector<QPointF>> arcs;
};

// With a transform the arc points are deltas, summed and then scaled and translated. For example,
// scale (0.1, 0.1), translate (-180, -90) and points [1800,900], [10,0] give (0,0) and then (1,0).
// The function fails on a malformed transform, a missing arcs array or a point with fewer than two
// numbers, and leaves `out` partly filled.
bool decodeArcs(const QJsonObject& topo, ArcSet& out)
{
    double sx = 1, sy = 1, tx = 0, ty = 0;
    bool quantized = false;
    const QJsonObject transform = topo.value("transform").toObject();
    if (!transform.isEmpty()) {
        const QJsonArray scale = transform.value("scale").toArray();
        const QJsonArray translate = transform.value("translate").toArray();
        if (scale.size() != 2 || translate.size() != 2)
            return false;
        sx = scale[0].toDouble();
        sy = scale[1].toDouble();
        tx = translate[0].toDouble();
        ty = translate[1].toDouble();
        quantized = true;
    }
    const QJsonValue arcsValue = topo.value("arcs");
    if (!arcsValue.isArray())
        return false;
    const QJsonArray arcs = arcsValue.toArray();
    out.arcs.reserve(arcs.size());
    for (const QJsonValue& a : arcs) {
        const QJsonArray pts = a.toArray();
        QVector<QPointF> line;
        line.reserve(pts.size());
        double x = 0, y = 0;
        for (const QJsonValue& pv : pts) {
            const QJsonArray p = pv.toArray();
            if (p.size() < 2)
                return false;
            if (quantized) {
                x += p[0].toDouble();
                y += p[1].toDouble();
                line.append(QPointF(x * sx + tx, y * sy + ty));
            } else {
                line.append(QPointF(p[0].toDouble(), p[1].toDouble()));
            }
        }
        out.arcs.append(std::move(line));
    }
    return true;
}

// A ring from arc indices (negative index ~i means arc i reversed).
bool buildRing(const ArcSet& set, const QJsonArray& indices, QVector<QPointF>& ring, QSet<int>* used)
{
    // ~i maps -1 to arc 0 and -3 to arc 2, both walked backwards. After the first arc, each arc's
    // first point is skipped because it repeats the last point already in the ring.
    for (const QJsonValue& v : indices) {
        const int i = v.toInt();
        const int arc = i >= 0 ? i : ~i;
        if (arc < 0 || arc >= set.arcs.size())
            return false;
        if (used)
            used->insert(arc);
        const QVector<QPointF>& pts = set.arcs[arc];
        const int n = pts.size();
        for (int k = 0; k < n; ++k) {
            if (k == 0 && !ring.isEmpty())
                continue;
            ring.append(i >= 0 ? pts[k] : pts[n - 1 - k]);
        }
    }
    return true;
}

// Makes longitudes continuous where a line crosses the 180th meridian, so that
// it can be drawn on a flat map (values may then pass +-180). A closed ring
// that goes once round a pole is closed along that pole.
void unwrapLongitudes(QVector<QPointF>& pts, bool closed)
{
    // The offset accumulates over the line: 179 followed by -179 has a step of -358, so 360 is
    // added and the second point becomes 181.
    if (pts.size() < 2)
        return;
    double offset = 0;
    double prev = pts[0].x();
    double latSum = pts[0].y();
    for (int k = 1; k < pts.size(); ++k) {
        double x = pts[k].x() + offset;
        if (x - prev > 180.0) {
            offset -= 360.0;
            x -= 360.0;
        } else if (x - prev < -180.0) {
            offset += 360.0;
            x += 360.0;
        }
        pts[k].setX(x);
        prev = x;
        latSum += pts[k].y();
    }
    // After unwrapping, a closed ring whose ends lie more than 180 degrees apart went once round
    // the globe. Its pole is chosen by the sign of the mean latitude.
    if (closed && std::abs(pts.last().x() - pts.first().x()) > 180.0) {
        const double pole = latSum / pts.size() < 0 ? -90.0 : 90.0;
        pts.append(QPointF(pts.last().x(), pole));
        pts.append(QPointF(pts.first().x(), pole));
    }
    // bring the middle of the line into [-180, 180)
    double lo = pts[0].x(), hi = lo;
    for (const QPointF& p : pts) {
        lo = std::min(lo, p.x());
        hi = std::max(hi, p.x());
    }
    // The midpoint is shifted by whole turns: a line from 170 to 190 has midpoint 180,
    // floor(360/360) = 1, so it becomes -190 to -170.
    const double shift = 360.0 * std::floor(((lo + hi) / 2.0 + 180.0) / 360.0);
    if (shift != 0.0)
        for (QPointF& p : pts)
            p.setX(p.x() - shift);
}

}  // namespace

// Appends to `out` without clearing it. ringGeometry numbers polygons across all features,
// ringOwner gives the feature index, and geometryIds gets one id for each Polygon or MultiPolygon
// feature. Returns false on bad JSON, a type other than Topology, a missing object or bad arcs.
bool decodeTopoJson(const QByteArray& json, const QString& objectName, TopoPolygons& out)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject topo = doc.object();
    if (topo.value("type").toString() != QLatin1String("Topology"))
        return false;
    const QJsonObject object = topo.value("objects").toObject().value(objectName).toObject();
    if (object.isEmpty())
        return false;
    ArcSet set;
    if (!decodeArcs(topo, set))
        return false;

    QJsonArray geometries;
    // A single object that is not a collection is treated as a collection of one.
    if (object.value("type").toString() == QLatin1String("GeometryCollection"))
        geometries = object.value("geometries").toArray();
    else
        geometries.append(object);

    // An arc used by two different features is a border between them: it goes into sharedArcs and
    // marks both features as neighbours. An arc repeated within one feature does not count.
    QHash<int, int> arcOwner;  // arc -> first geometry using it
    QSet<int> sharedSet;
    QVector<QSet<int>> neighbours(geometries.size());
    int polygonIndex = 0;
    for (int g = 0; g < geometries.size(); ++g) {
        const QJsonObject geom = geometries[g].toObject();
        const QString type = geom.value("type").toString();
        QJsonArray polygons;
        if (type == QLatin1String("Polygon"))
            polygons.append(geom.value("arcs").toArray());
        else if (type == QLatin1String("MultiPolygon"))
            polygons = geom.value("arcs").toArray();
        else
            continue;  // points and lines are not drawn
        QSet<int> used;
        for (const QJsonValue& poly : polygons) {
            for (const QJsonValue& ringArcs : poly.toArray()) {
                QVector<QPointF> ring;
                if (!buildRing(set, ringArcs.toArray(), ring, &used))
                    return false;
                // A ring with fewer than three points is dropped, but its polygon still advances
                // polygonIndex.
                if (ring.size() >= 3) {
                    unwrapLongitudes(ring, true);
                    out.rings.append(std::move(ring));
                    out.ringGeometry.append(polygonIndex);
                    out.ringOwner.append(g);
                }
            }
            ++polygonIndex;
        }
        for (int arc : used) {
            auto it = arcOwner.find(arc);
            if (it == arcOwner.end())
                arcOwner.insert(arc, g);
            else if (*it != g) {
                sharedSet.insert(arc);
                neighbours[g].insert(*it);
                neighbours[*it].insert(g);
            }
        }
        const QJsonValue id = geom.value("id");
        out.geometryIds.append(id.isString() ? id.toString() : QString::number(id.toInt()));
    }
    // This counts polygons, not features.
    out.geometryCount = polygonIndex;
    // greedy colouring so that neighbouring features differ
    out.geometryColor.fill(-1, geometries.size());
    for (int g = 0; g < geometries.size(); ++g) {
        bool taken[6] = {};
        for (int nb : neighbours[g])
            if (out.geometryColor[nb] >= 0)
                taken[out.geometryColor[nb]] = true;
        int color = g % 6;
        for (int k = 0; k < 6; ++k)
            if (!taken[(g + k) % 6]) {
                color = (g + k) % 6;
                break;
            }
        out.geometryColor[g] = color;
    }
    // Borders are open lines, so they are unwrapped without pole closure.
    for (int arc : sharedSet) {
        QVector<QPointF> line = set.arcs[arc];
        unwrapLongitudes(line, false);
        out.sharedArcs.append(std::move(line));
    }
    return true;
}

Basemap& Basemap::instance()
{
    // Never destroyed: a background reader may still report to it at exit.
    static Basemap* map = new Basemap;
    return *map;
}

// The first call to instance() runs this, which finds the folder and registers the reader
// shutdown.
Basemap::Basemap() : m_folder(findFolder())
{
    // background readers end before the application object goes
    qAddPostRoutine(&Basemap::stopReaders);
}

// m_cancel is set before joining, so readers stop between files, and a reader that has finished
// loading returns without posting its result.
void Basemap::stopReaders()
{
    Basemap& bm = instance();
    bm.m_cancel = true;
    for (std::thread& t : bm.m_readers)
        if (t.joinable())
            t.join();
    bm.m_readers.clear();
}

QString Basemap::dataFolder() const { return m_folder; }

// Every level goes back to unloaded. A reader still running for the old folder is ignored later by
// the folder comparison in its queued call.
void Basemap::setDataFolder(const QString& folder)
{
    m_folder = folder;
    for (Layer& l : m_layers)
        l = Layer();
    ++m_generation;
}

// Checks the file system again on each call.
bool Basemap::available() const { return hasData(m_folder); }

// For example, 10 pixels per degree falls between 6 and 40, so it gives Medium.
Basemap::Level Basemap::levelFor(double pixelsPerDegree)
{
    if (pixelsPerDegree < 6.0)
        return Coarse;
    if (pixelsPerDegree < 40.0)
        return Medium;
    return Fine;
}

// Loads on the calling thread. A load that finds no data still marks the level loaded, with an
// empty layer, so it is not retried until setDataFolder.
const Basemap::Layer& Basemap::layer(Level level)
{
    Layer& l = m_layers[level];
    if (!l.loaded) {
        loadLayer(m_folder, level, l);
        l.loaded = true;
        ++m_generation;
    }
    return l;
}

// Asking for Fine while only Coarse is loaded starts a Fine reader and returns Medium if that is
// ready, otherwise Coarse, which is loaded here if needed.
const Basemap::Layer& Basemap::layerOrCoarser(Level level)
{
    // the medium level is wanted soon after start: read it early
    startReading(Medium);
    if (m_layers[level].loaded || level == Coarse)
        return layer(level);
    startReading(level);
    for (int l = level - 1; l > Coarse; --l)
        if (m_layers[l].loaded)
            return m_layers[l];
    return layer(Coarse);
}

// m_loading keeps to one reader per level. The folder is copied so the result can be matched
// against the folder in use when it arrives. Threads stay in m_readers until stopReaders joins
// them.
void Basemap::startReading(Level level)
{
    if (m_layers[level].loaded || m_loading[level] || !hasData(m_folder))
        return;
    m_loading[level] = true;
    const QString folder = m_folder;
    m_readers.emplace_back([this, folder, level] {
        auto loaded = std::make_shared<Layer>();
        loadLayer(folder, level, *loaded, &m_cancel);
        if (m_cancel)
            return;
        // The result is applied on the object's thread. There m_loading is cleared, and the result
        // is dropped if the folder changed or layer() already filled the level synchronously.
        QMetaObject::invokeMethod(
            this,
            [this, folder, level, loaded] {
                m_loading[level] = false;
                if (folder != m_folder || m_layers[level].loaded)
                    return;
                m_layers[level] = std::move(*loaded);
                m_layers[level].loaded = true;
                ++m_generation;
                emit layerReady();
            },
            Qt::QueuedConnection);
    });
}

namespace {

// The largest map data file read.
constexpr std::uint64_t kMaxDataFileBytes = 256ULL * 1024 * 1024;

// The ring must not be empty, since its first point seeds the bounds.
QRectF ringBounds(const QVector<QPointF>& ring)
{
    double x0 = ring[0].x(), x1 = x0, y0 = ring[0].y(), y1 = y0;
    for (const QPointF& p : ring) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Sutherland-Hodgman clipping of a closed ring to one side of a line.
template <typename Inside, typename Cross>
QVector<QPointF> clipSide(const QVector<QPointF>& in, Inside inside, Cross cross)
{
    // Starting from the last point makes the first edge close the ring.
    QVector<QPointF> out;
    const int n = in.size();
    if (n == 0)
        return out;
    out.reserve(n + 4);
    QPointF prev = in[n - 1];
    bool prevIn = inside(prev);
    for (int i = 0; i < n; ++i) {
        const QPointF cur = in[i];
        const bool curIn = inside(cur);
        if (curIn != prevIn)
            out.append(cross(prev, cur));
        if (curIn)
            out.append(cur);
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// Clips in four passes: left, right, top, bottom. atX and atY are only called for points on
// opposite sides of the line, so the divisor is never zero.
QVector<QPointF> clipRing(const QVector<QPointF>& ring, const QRectF& r)
{
    const double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    const auto atX = [](QPointF a, QPointF b, double x) {
        const double t = (x - a.x()) / (b.x() - a.x());
        return QPointF(x, a.y() + t * (b.y() - a.y()));
    };
    const auto atY = [](QPointF a, QPointF b, double y) {
        const double t = (y - a.y()) / (b.y() - a.y());
        return QPointF(a.x() + t * (b.x() - a.x()), y);
    };
    QVector<QPointF> v = clipSide(ring, [x0](QPointF p) { return p.x() >= x0; },
                                  [&](QPointF a, QPointF b) { return atX(a, b, x0); });
    v = clipSide(v, [x1](QPointF p) { return p.x() <= x1; }, [&](QPointF a, QPointF b) { return atX(a, b, x1); });
    v = clipSide(v, [y0](QPointF p) { return p.y() >= y0; }, [&](QPointF a, QPointF b) { return atY(a, b, y0); });
    v = clipSide(v, [y1](QPointF p) { return p.y() <= y1; }, [&](QPointF a, QPointF b) { return atY(a, b, y1); });
    return v;
}

// Filled areas cut into square tiles, so that drawing a small view touches
// few points. Rings of one feature (outer and holes) go into the same piece
// per tile; `colorOf` gives the piece's colour index from the ring's feature.
QVector<Basemap::Piece> tileAreas(const TopoPolygons& topo, double tile, bool perFeature)
{
    // The key joins tile and feature: tx = 2, ty = -1 gives 199999. With perFeature false the
    // owner is -1, so all land rings in a tile merge into one piece.
    QMap<QPair<qint64, int>, Basemap::Piece> tiles;
    for (int i = 0; i < topo.rings.size(); ++i) {
        const QVector<QPointF>& ring = topo.rings[i];
        const int owner = perFeature ? topo.ringOwner[i] : -1;
        const QRectF b = ringBounds(ring);
        const int tx0 = static_cast<int>(std::floor(b.left() / tile)), tx1 = static_cast<int>(std::floor(b.right() / tile));
        const int ty0 = static_cast<int>(std::floor(b.top() / tile)), ty1 = static_cast<int>(std::floor(b.bottom() / tile));
        for (int tx = tx0; tx <= tx1; ++tx) {
            for (int ty = ty0; ty <= ty1; ++ty) {
                const QRectF cell(tx * tile, ty * tile, tile, tile);
                // A ring that fits in one tile is used whole. Tiles that the bounds cover but the
                // ring misses clip to fewer than three points and are skipped.
                QVector<QPointF> part = (tx0 == tx1 && ty0 == ty1) ? ring : clipRing(ring, cell);
                if (part.size() < 3)
                    continue;
                Basemap::Piece& piece = tiles[qMakePair(static_cast<qint64>(tx) * 100000 + ty, owner)];
                // Odd-even filling lets the holes of a feature, which share its piece, cut out of
                // the outer ring.
                piece.path.setFillRule(Qt::OddEvenFill);
                piece.path.addPolygon(QPolygonF(part));
                const QRectF pb = ringBounds(part);
                piece.bounds = piece.bounds.isNull() ? pb : piece.bounds.united(pb);
                if (perFeature && owner < topo.geometryColor.size())
                    piece.colorIndex = topo.geometryColor[owner];
            }
        }
    }
    return QVector<Basemap::Piece>(tiles.begin(), tiles.end());
}

// Lines cut into short runs, each with its own bounds. Points on a pole are
// left out: they only close rings round the pole.
QVector<Basemap::Piece> chunkLines(const QVector<QVector<QPointF>>& lines, int runLength)
{
    QVector<Basemap::Piece> out;
    QVector<QPointF> run;
    const auto flush = [&] {
        if (run.size() >= 2) {
            Basemap::Piece piece;
            piece.path.addPolygon(QPolygonF(run));
            piece.bounds = ringBounds(run);
            out.append(std::move(piece));
        }
        run.clear();
    };
    for (const QVector<QPointF>& line : lines) {
        for (const QPointF& p : line) {
            if (std::abs(p.y()) >= 90.0) {
                flush();
                continue;
            }
            run.append(p);
            if (run.size() > runLength) {
                const QPointF last = run.last();
                flush();
                run.append(last);
            }
        }
        flush();
    }
    return out;
}

}  // namespace

// level indexes the file suffix, tile size and shore resolution tables. A missing or undecodable
// file leaves its part of the layer empty. A cancelled load returns a partial layer, which the
// reader then discards.
void Basemap::loadLayer(const QString& folder, Level level, Layer& out, const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    if (!hasData(folder))
        return;
    static const char* const kSuffix[] = {"110m", "50m", "10m"};
    static const double kTile[] = {30.0, 15.0, 5.0};
    const QString suffix = QString::fromLatin1(kSuffix[level]);
    const double tile = kTile[level];
    TopoPolygons land;
    if (decodeTopoJson(readRegularFile(folder + QStringLiteral("/land-") + suffix + QStringLiteral(".json"), kMaxDataFileBytes),
                       QStringLiteral("land"), land)) {
        out.land = tileAreas(land, tile, false);
        // Coastlines are the land rings themselves, cut into runs.
        out.coast = chunkLines(land.rings, 200);
    }
    if (cancelled())
        return;
    TopoPolygons countries;
    if (decodeTopoJson(readRegularFile(folder + QStringLiteral("/countries-") + suffix + QStringLiteral(".json"), kMaxDataFileBytes),
                       QStringLiteral("countries"), countries)) {
        // Borders come only from arcs shared by two countries, so coasts are not drawn twice.
        out.borders = chunkLines(countries.sharedArcs, 200);
        out.countries = tileAreas(countries, tile, true);
    }
    // The layer bounds cover only the land pieces.
    for (const Piece& piece : out.land)
        out.bounds = out.bounds.isNull() ? piece.bounds : out.bounds.united(piece.bounds);
    if (cancelled())
        return;
    static const char kShoreResolution[] = {'c', 'l', 'i'};
    ShoreLines shore;
    // Shore lines come from their own data folder, not from `folder`.
    if (readShoreLines(shoreDataFolder(), kShoreResolution[level], shore)) {
        out.lakes = std::move(shore.lakes);
        out.lakeShores = std::move(shore.lakeShores);
        out.rivers = std::move(shore.rivers);
        out.provinces = std::move(shore.provinces);
    }
}

}  // namespace mapctl
