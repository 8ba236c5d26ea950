#include "Basemap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <cmath>

#ifndef KESTROVA_MAPDATA_DIR
#define KESTROVA_MAPDATA_DIR ""
#endif

namespace mapctl {

namespace {

const char* const kProbeFile = "land-110m.json";
constexpr double kCellDegrees = 20.0;

bool hasData(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kProbeFile));
}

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
    QStringList candidates;
    if (QCoreApplication::instance()) {
        QDir dir(QCoreApplication::applicationDirPath());
        for (int up = 0; up < 5; ++up) {
            candidates << dir.filePath(QStringLiteral("third_party/npm/node_modules/world-atlas"))
                       << dir.filePath(QStringLiteral("share/kestrova/world-atlas"))
                       << dir.filePath(QStringLiteral("world-atlas"));
            if (!dir.cdUp())
                break;
        }
    }
    candidates << QString::fromUtf8(KESTROVA_MAPDATA_DIR);
    for (const QString& c : candidates)
        if (hasData(c))
            return QDir::cleanPath(c);
    return QString();
}

struct ArcSet {
    QVector<QVector<QPointF>> arcs;
};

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
    const double shift = 360.0 * std::floor(((lo + hi) / 2.0 + 180.0) / 360.0);
    if (shift != 0.0)
        for (QPointF& p : pts)
            p.setX(p.x() - shift);
}

}  // namespace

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
    if (object.value("type").toString() == QLatin1String("GeometryCollection"))
        geometries = object.value("geometries").toArray();
    else
        geometries.append(object);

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
    for (int arc : sharedSet) {
        QVector<QPointF> line = set.arcs[arc];
        unwrapLongitudes(line, false);
        out.sharedArcs.append(std::move(line));
    }
    return true;
}

Basemap& Basemap::instance()
{
    static Basemap map;
    return map;
}

Basemap::Basemap() : m_folder(findFolder()) {}

QString Basemap::dataFolder() const { return m_folder; }

void Basemap::setDataFolder(const QString& folder)
{
    m_folder = folder;
    for (Layer& l : m_layers)
        l = Layer();
}

bool Basemap::available() const { return hasData(m_folder); }

Basemap::Level Basemap::levelFor(double pixelsPerDegree)
{
    if (pixelsPerDegree < 14.0)
        return Coarse;
    if (pixelsPerDegree < 140.0)
        return Medium;
    return Fine;
}

const Basemap::Layer& Basemap::layer(Level level)
{
    Layer& l = m_layers[level];
    if (!l.loaded) {
        loadLayer(level, l);
        l.loaded = true;
    }
    return l;
}

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

qint64 cellKey(const QRectF& bounds)
{
    const QPointF c = bounds.center();
    const qint64 cx = static_cast<qint64>(std::floor((c.x() + 180.0) / kCellDegrees));
    const qint64 cy = static_cast<qint64>(std::floor((c.y() + 90.0) / kCellDegrees));
    return cx * 1000 + cy;
}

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

// Groups polygons (rings sharing a geometry index) into cells by their bounds.
QVector<Basemap::Piece> groupPolygons(const TopoPolygons& topo)
{
    QMap<qint64, Basemap::Piece> cells;
    int i = 0;
    const int n = topo.rings.size();
    while (i < n) {
        const int poly = topo.ringGeometry[i];
        QRectF bounds = ringBounds(topo.rings[i]);
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        int j = i;
        for (; j < n && topo.ringGeometry[j] == poly; ++j)
            path.addPolygon(QPolygonF(topo.rings[j]));
        Basemap::Piece& cell = cells[cellKey(bounds)];
        cell.path.setFillRule(Qt::OddEvenFill);
        cell.path.addPath(path);
        cell.bounds = cell.bounds.isNull() ? bounds : cell.bounds.united(bounds);
        i = j;
    }
    return QVector<Basemap::Piece>(cells.begin(), cells.end());
}

QVector<Basemap::Piece> groupLines(const QVector<QVector<QPointF>>& lines)
{
    QMap<qint64, Basemap::Piece> cells;
    for (const QVector<QPointF>& line : lines) {
        if (line.size() < 2)
            continue;
        const QRectF bounds = ringBounds(line);
        Basemap::Piece& cell = cells[cellKey(bounds)];
        cell.path.moveTo(line[0]);
        for (int k = 1; k < line.size(); ++k)
            cell.path.lineTo(line[k]);
        cell.bounds = cell.bounds.isNull() ? bounds : cell.bounds.united(bounds);
    }
    return QVector<Basemap::Piece>(cells.begin(), cells.end());
}

}  // namespace

void Basemap::loadLayer(Level level, Layer& out) const
{
    if (!hasData(m_folder))
        return;
    static const char* const kSuffix[] = {"110m", "50m", "10m"};
    const QString suffix = QString::fromLatin1(kSuffix[level]);
    TopoPolygons land;
    if (decodeTopoJson(readFile(m_folder + QStringLiteral("/land-") + suffix + QStringLiteral(".json")),
                       QStringLiteral("land"), land))
        out.land = groupPolygons(land);
    TopoPolygons countries;
    if (decodeTopoJson(readFile(m_folder + QStringLiteral("/countries-") + suffix + QStringLiteral(".json")),
                       QStringLiteral("countries"), countries)) {
        out.borders = groupLines(countries.sharedArcs);
        // one piece per country for political colouring
        QVector<Piece> pieces;
        int i = 0;
        const int n = countries.rings.size();
        while (i < n) {
            const int poly = countries.ringGeometry[i];
            Piece piece;
            piece.path.setFillRule(Qt::OddEvenFill);
            piece.bounds = ringBounds(countries.rings[i]);
            int j = i;
            for (; j < n && countries.ringGeometry[j] == poly; ++j) {
                piece.path.addPolygon(QPolygonF(countries.rings[j]));
                piece.bounds = piece.bounds.united(ringBounds(countries.rings[j]));
            }
            const int owner = countries.ringOwner[i];
            piece.colorIndex = owner < countries.geometryColor.size() ? countries.geometryColor[owner] : 0;
            pieces.append(std::move(piece));
            i = j;
        }
        out.countries = std::move(pieces);
    }
    for (const Piece& piece : out.land)
        out.bounds = out.bounds.isNull() ? piece.bounds : out.bounds.united(piece.bounds);
}

}  // namespace mapctl
