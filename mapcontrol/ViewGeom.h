#pragma once

#include "Geo.h"
#include "MapData.h"

#include <QPointF>
#include <QSize>

namespace mapctl {

// Latitudes lat0 .. lat1 and longitudes from lon0 eastwards over lonSpan degrees.
struct GeoArea {
    double lat0, lat1, lon0, lonSpan;
};

// The map's view projected into a frame of w × h pixels centred on it.
struct ViewGeom {
    double cx, cy, s, k, clat, clon;
    int w, h;
    QPointF at(double lat, double lon) const
    {
        return QPointF(cx + geo::longitudeDelta(lon, clon) * s * k, cy - (lat - clat) * s);
    }
    // x of lon measured from a reference x at reference lon, the short way round
    double xFrom(double refX, double refLon, double lon) const
    {
        return refX + geo::longitudeDelta(lon, refLon) * s * k;
    }
    // The frame's area grown by the given pixels beyond each edge.
    GeoArea area(double left, double top, double right, double bottom) const
    {
        return {clat - (h - cy + bottom) / s, clat + (cy + top) / s, clon - (cx + left) / (s * k), (w + left + right) / (s * k)};
    }
};

inline ViewGeom viewOf(const MapData& d, QSize size)
{
    ViewGeom g;
    g.w = size.width();
    g.h = size.height();
    g.cx = g.w / 2.0;
    g.cy = g.h / 2.0;
    g.s = d.scale;
    g.clat = d.centerLat;
    g.clon = d.centerLon;
    g.k = geo::viewStretch(d.centerLat);
    return g;
}

}  // namespace mapctl
