#include "ShoreData.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#ifdef KESTROVA_HAVE_NETCDF
#include <netcdf.h>
#endif
#ifdef KESTROVA_HAVE_HDF5
#include <hdf5.h>
#endif

#ifndef KESTROVA_GSHHG_DIR
#define KESTROVA_GSHHG_DIR "/usr/share/gmt-gshhg"
#endif

namespace mapctl {

namespace {

// GSHHG levels used here.
constexpr int kLakeLevel = 2, kPondLevel = 4;  // lakes, islands in lakes, ponds on those
constexpr int kProvinceLevel = 2;
constexpr int kMaxRiverLevel = 4;
constexpr int kClosedInBin = 4;  // entry and exit code of a ring that stays inside its bin

#ifdef KESTROVA_HAVE_NETCDF

class NcFile {
public:
    explicit NcFile(const QString& path)
    {
        if (nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &m_id) != NC_NOERR)
            m_id = -1;
    }
    ~NcFile()
    {
        if (m_id >= 0)
            nc_close(m_id);
    }
    bool ok() const { return m_id >= 0; }
    bool scalar(const char* name, int& value) const
    {
        int var = 0;
        return nc_inq_varid(m_id, name, &var) == NC_NOERR && nc_get_var_int(m_id, var, &value) == NC_NOERR;
    }
    template <class T>
    bool array(const char* name, std::vector<T>& out, size_t count) const
    {
        int var = 0;
        if (nc_inq_varid(m_id, name, &var) != NC_NOERR)
            return false;
        int dims = 0;
        int dimIds[NC_MAX_VAR_DIMS];
        if (nc_inq_varndims(m_id, var, &dims) != NC_NOERR || dims != 1 ||
            nc_inq_vardimid(m_id, var, dimIds) != NC_NOERR)
            return false;
        size_t len = 0;
        if (nc_inq_dimlen(m_id, dimIds[0], &len) != NC_NOERR || len != count)
            return false;
        out.resize(count);
        if (count == 0)
            return true;
        if constexpr (sizeof(T) == 2)
            return nc_get_var_short(m_id, var, reinterpret_cast<short*>(out.data())) == NC_NOERR;
        else
            return nc_get_var_int(m_id, var, reinterpret_cast<int*>(out.data())) == NC_NOERR;
    }

private:
    int m_id = -1;
};

// The common part of the three kinds of file: bins, segments and points.
struct Binned {
    int binMinutes = 0, binsLon = 0, binsLat = 0, bins = 0, segments = 0, points = 0;
    std::vector<int> firstSegment;      // per bin
    std::vector<short> segmentsInBin;   // per bin
    std::vector<int> firstPoint;        // per segment
    std::vector<unsigned short> dx, dy; // per point, relative to the bin's south-west corner

    bool read(const NcFile& f)
    {
        if (!f.ok() || !f.scalar("Bin_size_in_minutes", binMinutes) ||
            !f.scalar("N_bins_in_360_longitude_range", binsLon) ||
            !f.scalar("N_bins_in_180_degree_latitude_range", binsLat) || !f.scalar("N_bins_in_file", bins) ||
            !f.scalar("N_segments_in_file", segments) || !f.scalar("N_points_in_file", points))
            return false;
        if (binMinutes <= 0 || binsLon <= 0 || bins != binsLon * binsLat || segments < 0 || points < 0)
            return false;
        return f.array("Id_of_first_segment_in_a_bin", firstSegment, size_t(bins)) &&
               f.array("N_segments_in_a_bin", segmentsInBin, size_t(bins)) &&
               f.array("Id_of_first_point_in_a_segment", firstPoint, size_t(segments)) &&
               f.array("Relative_longitude_from_SW_corner_of_bin", dx, size_t(points)) &&
               f.array("Relative_latitude_from_SW_corner_of_bin", dy, size_t(points));
    }
    // The south-west corner of a bin; bins run west to east from the north.
    QPointF corner(int bin) const
    {
        const double size = binMinutes / 60.0;
        double lon = (bin % binsLon) * size;
        if (lon >= 180.0)
            lon -= 360.0;
        return QPointF(lon, 90.0 - (bin / binsLon + 1) * size);
    }
    // The points of a segment of a bin, or nothing when the file is inconsistent.
    QPolygonF ring(int bin, int segment, int count) const
    {
        QPolygonF out;
        const int first = firstPoint[size_t(segment)];
        if (count < 2 || first < 0 || first + count > points)
            return out;
        const QPointF sw = corner(bin);
        const double scale = (binMinutes / 60.0) / 65535.0;
        out.reserve(count);
        for (int i = first; i < first + count; ++i)
            out.append(QPointF(sw.x() + dx[size_t(i)] * scale, sw.y() + dy[size_t(i)] * scale));
        return out;
    }
    // Segments of a bin, checked against the file's totals.
    bool segmentRange(int bin, int& from, int& to) const
    {
        from = firstSegment[size_t(bin)];
        to = from + segmentsInBin[size_t(bin)];
        return from >= 0 && to <= segments && from <= to;
    }
};

void addPiece(QVector<Basemap::Piece>& out, QPainterPath& path)
{
    if (path.isEmpty())
        return;
    Basemap::Piece piece;
    piece.path = path;
    piece.bounds = path.boundingRect();
    out.append(std::move(piece));
    path = QPainterPath();
}

// Rivers and borders: segments with a level each.
bool readLines(const QString& path, int minLevel, int maxLevel, QVector<Basemap::Piece>& out)
{
    const NcFile f(path);
    Binned b;
    std::vector<short> count, level;
    if (!b.read(f) || !f.array("N_points_for_a_segment", count, size_t(b.segments)) ||
        !f.array("Hierarchial_level_of_a_segment", level, size_t(b.segments)))
        return false;
    for (int bin = 0; bin < b.bins; ++bin) {
        int from = 0, to = 0;
        if (!b.segmentRange(bin, from, to))
            return false;
        QPainterPath lines;
        for (int s = from; s < to; ++s) {
            if (level[size_t(s)] < minLevel || level[size_t(s)] > maxLevel)
                continue;
            const QPolygonF ring = b.ring(bin, s, count[size_t(s)]);
            if (!ring.isEmpty())
                lines.addPolygon(ring);
        }
        addPiece(out, lines);
    }
    return true;
}

// Position along the bin's edge, counter-clockwise from the south-west
// corner: 0..1 south, 1..2 east, 2..3 north, 3..4 west.
double edgePosition(QPointF p, QPointF sw, double size)
{
    const double x = (p.x() - sw.x()) / size, y = (p.y() - sw.y()) / size;
    const double south = std::abs(y), east = std::abs(1 - x), north = std::abs(1 - y), west = std::abs(x);
    const double nearest = std::min({south, east, north, west});
    if (nearest == south)
        return std::clamp(x, 0.0, 1.0);
    if (nearest == east)
        return 1 + std::clamp(y, 0.0, 1.0);
    if (nearest == north)
        return 2 + std::clamp(1 - x, 0.0, 1.0);
    return 3 + std::clamp(1 - y, 0.0, 1.0);
}

double ringArea(const QPolygonF& r)
{
    double a = 0;
    for (int i = 0, n = int(r.size()); i < n; ++i)
        a += r[i].x() * r[(i + 1) % n].y() - r[(i + 1) % n].x() * r[i].y();
    return std::abs(a) / 2;
}

// Closes the lake pieces that cross a bin's edges into rings: from the end
// of a piece along the edge, in one turning direction, to the nearest start
// of a piece, until the first piece is reached again. Of the two directions
// the one enclosing less area holds the water (a bin is mostly not lake).
QVector<QPolygonF> closeAlongEdges(const QVector<QPolygonF>& pieces, QPointF sw, double size)
{
    const auto corner = [&](int k) {
        static const QPointF c[4] = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
        return sw + c[((k % 4) + 4) % 4] * size;
    };
    QVector<double> from, to;
    for (const QPolygonF& p : pieces) {
        from.append(edgePosition(p.first(), sw, size));
        to.append(edgePosition(p.last(), sw, size));
    }
    const auto build = [&](bool counterClockwise) {
        QVector<QPolygonF> rings;
        QVector<bool> used(pieces.size(), false);
        for (int start = 0; start < pieces.size(); ++start) {
            if (used[start])
                continue;
            QPolygonF ring = pieces[start];
            used[start] = true;
            int cur = start;
            for (int guard = 0; guard <= pieces.size(); ++guard) {
                const double t = to[cur];
                int next = -1;
                double best = 5;
                for (int j = 0; j < pieces.size(); ++j) {
                    if (used[j] && j != start)
                        continue;
                    double d = counterClockwise ? from[j] - t : t - from[j];
                    if (d < 0)
                        d += 4;
                    if (d < best) {
                        best = d;
                        next = j;
                    }
                }
                if (next < 0)
                    break;
                // corners passed on the way
                if (counterClockwise) {
                    for (int k = int(std::floor(t)) + 1; k < t + best; ++k)
                        ring.append(corner(k));
                } else {
                    for (int k = int(std::ceil(t)) - 1; k > t - best; --k)
                        ring.append(corner(k));
                }
                if (next == start)
                    break;
                ring += pieces[next];
                used[next] = true;
                cur = next;
            }
            rings.append(ring);
        }
        return rings;
    };
    const QVector<QPolygonF> a = build(true), b = build(false);
    double areaA = 0, areaB = 0;
    for (const QPolygonF& r : a)
        areaA += ringArea(r);
    for (const QPolygonF& r : b)
        areaB += ringArea(r);
    return areaA <= areaB ? a : b;
}

// Lakes from the shore file: rings of levels 2 to 4 (lakes, islands in lakes,
// ponds on those islands), filled odd-even; lake pieces that cross the bin's
// edges are closed along them. Every ring is drawn as a shore.
bool readLakes(const QString& path, ShoreLines& out)
{
    const NcFile f(path);
    Binned b;
    std::vector<int> info;
    if (!b.read(f) || !f.array("Embedded_npts_levels_exit_entry_for_a_segment", info, size_t(b.segments)))
        return false;
    const double size = b.binMinutes / 60.0;
    for (int bin = 0; bin < b.bins; ++bin) {
        int from = 0, to = 0;
        if (!b.segmentRange(bin, from, to))
            return false;
        QPainterPath water, shores;
        water.setFillRule(Qt::OddEvenFill);
        QVector<QPolygonF> open;
        for (int s = from; s < to; ++s) {
            const int word = info[size_t(s)];
            const int count = word >> 9, level = (word >> 6) & 7, entry = (word >> 3) & 7, exit = word & 7;
            if (level < kLakeLevel || level > kPondLevel)
                continue;
            const QPolygonF ring = b.ring(bin, s, count);
            if (ring.isEmpty())
                continue;
            shores.addPolygon(ring);
            if (entry == kClosedInBin && exit == kClosedInBin)
                water.addPolygon(ring);
            else if (level == kLakeLevel)
                open.append(ring);
        }
        if (!open.isEmpty())
            for (const QPolygonF& ring : closeAlongEdges(open, b.corner(bin), size))
                water.addPolygon(ring);
        addPiece(out.lakes, water);
        addPiece(out.lakeShores, shores);
    }
    return true;
}

#endif

}  // namespace

QString shoreDataFolder()
{
    QStringList candidates;
    const QString env = qEnvironmentVariable("KESTROVA_GSHHG_DIR");
    if (!env.isEmpty())
        candidates << env;
    candidates << QString::fromUtf8(KESTROVA_GSHHG_DIR);
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/binned_GSHHS_c.nc")))
            return c;
    return QString();
}

bool shoreReaderAvailable()
{
#ifdef KESTROVA_HAVE_NETCDF
    return true;
#else
    return false;
#endif
}

bool readShoreLines(const QString& folder, char resolution, ShoreLines& out)
{
    out = ShoreLines();
#ifdef KESTROVA_HAVE_NETCDF
    if (folder.isEmpty())
        return false;
    // The netCDF library is not thread-safe; layers are read in the background.
    static std::mutex reading;
    const std::lock_guard<std::mutex> lock(reading);
#ifdef KESTROVA_HAVE_HDF5
    // Probing for optional attributes fails by design; keep it off stderr
    // on this thread too.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
#endif
    const QString r = QString(QLatin1Char(resolution));
    ShoreLines read;
    const bool ok = readLakes(folder + QStringLiteral("/binned_GSHHS_") + r + QStringLiteral(".nc"), read) &&
                    readLines(folder + QStringLiteral("/binned_river_") + r + QStringLiteral(".nc"), 1,
                              kMaxRiverLevel, read.rivers) &&
                    readLines(folder + QStringLiteral("/binned_border_") + r + QStringLiteral(".nc"),
                              kProvinceLevel, kProvinceLevel, read.provinces);
    if (ok)
        out = std::move(read);
    return ok;
#else
    Q_UNUSED(folder);
    Q_UNUSED(resolution);
    return false;
#endif
}

}  // namespace mapctl
