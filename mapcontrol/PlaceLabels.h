#pragma once

#include "PlaceNames.h"
#include "RecentCache.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

namespace mapctl {

struct MapData;
struct PinLayout;
struct ViewGeom;

// Names of towns and cities drawn on the map: at each zoom the places whose
// population suits it, each beside its dot where it overlaps neither another
// name nor a pushpin's symbol or name label. Where names would touch, a
// capital wins, then the larger place.
class PlaceLabels {
public:
    struct Drawn {
        QString name;
        QRectF box;  // the name with its halo
        QRectF dot;  // null where a pushpin stands on the place
    };

    // Draws the names into the frame of the view `v`, clear of the
    // pushpins' symbols and labels the frame shows and of the `keepClear`
    // areas, sized after pushpin labels of `pinLabelPixels`.
    // With `wait` the place data are read at once when not read yet;
    // otherwise reading starts in the background and no names are drawn
    // meanwhile.
    void draw(QPainter& p, const MapData& d, const ViewGeom& v, qreal dpr, int pinLabelPixels, bool wait, const PinLayout& pins,
              const std::vector<QRectF>& keepClear = {});
    void clear() { m_drawn.clear(); }
    // What the last draw showed.
    const std::vector<Drawn>& drawn() const { return m_drawn; }

    // Smallest place weight (population, more for capitals) named at a
    // scale in pixels per degree.
    static quint32 minWeight(double pixelsPerDegree);
    // More pushpins than this in view leave no room for names: none are drawn.
    static constexpr size_t kMaxPins = 20000;

private:
    // Coverage of the area in cells of kCell pixels, one bit each.
    class Cover {
    public:
        static constexpr int kCell = 4;
        void reset(QSize size);
        bool isFree(const QRectF& r) const { return !apply(r, false); }
        void take(const QRectF& r) { apply(r, true); }

    private:
        bool apply(const QRectF& r, bool set) const;
        mutable std::vector<std::uint64_t> m_bits;
        int m_cols = 0, m_rows = 0, m_words = 0;
    };

    // A place's name, decoded, and its picture in a style.
    struct NamePicture {
        QString name;
        QImage image;
    };
    const NamePicture& namePicture(const PlaceSet& set, const PlaceSet::Place& place, int style, int basePixels, qreal dpr,
                                   quint64 setGeneration);

    Cover m_pinCover;     // pushpins with their labels, and the areas kept clear
    Cover m_symbolCover;  // pushpin symbols
    Cover m_nameCover;  // names and their dots
    std::vector<Drawn> m_drawn;
    // Name pictures by place and style, for one place set, pixel ratio and size.
    static constexpr qint64 kMaxPictures = 3000;
    RecentCache<quint64, NamePicture> m_pictures;
    qreal m_pictureDpr = 0;
    int m_pictureBase = 0;
    quint64 m_pictureSet = 0;
};

}  // namespace mapctl
