#pragma once

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <vector>

#include "LabelCache.h"
#include "PinLayout.h"
#include "Symbols.h"
#include "ViewGeom.h"

namespace mapctl {

struct MapData;
struct PinData;

// How far beyond a frame a pushpin's symbol or label may lie and still show in it.
inline constexpr double kReachLeft = LabelCache::kMaxWidth + kSymbolSize, kReachPad = kSymbolSize + 2;

inline bool inPinReach(const ViewGeom& g, QPointF q)
{
    return q.x() >= -kReachLeft && q.x() <= g.w + kReachPad && q.y() >= -kReachPad && q.y() <= g.h + kReachPad;
}

// Where a frame's pushpin symbols and name labels go. Crowded pushpins are
// thinned out: a symbol whose middle lies under the symbols drawn over it is
// left out, and so is a name label that would overlap a label already placed
// (the top layer first, then later pushpins first, the layer below last).
// What a placement found is kept: while the frame's view and look stay and
// only pushpins (each at a logged place) or shapes changed, the next placement places
// again only the pushpins at those places and those the changes reach
// through symbols or labels over or under them, one after another; the
// result is the same as placing every pushpin anew.
class PinPlacement {
public:
    // Places the pushpins of the frame g; `layout` points into the map's pushpins.
    void place(const MapData& d, const ViewGeom& g, qreal dpr, bool fullScan, PinLayout& layout);
    // The next placement places every pushpin anew.
    void reset() { m_valid = false; }

    // Pushpins the last placement placed or tested: all in and around the
    // view after placing anew (those under covered cells left aside), only
    // those near changes after placing again.
    int visitedPins() const { return m_visited; }
    // Whether the last placement kept what the one before it found.
    bool keptLast() const { return m_keptLast; }
    int drawnSymbols() const { return m_drawnSymbols; }
    int drawnLabels() const { return m_drawnLabels; }
    // Ids in drawing order (bottom first).
    const std::vector<quint64>& drawnPins() const { return m_drawnPins; }
    const std::vector<quint64>& labelledPins() const { return m_labelledPins; }

    // Most pushpins a placement keeps for the next; beyond, each is placed anew.
    static constexpr size_t kMaxKept = 5000;

    // Cells of a coverage grid under a rectangle, clipped to the grid.
    struct Span {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        bool empty() const { return x0 > x1 || y0 > y1; }
        bool meets(const Span& o) const
        {
            return !empty() && !o.empty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
        }
    };
    // How many placed symbols or labels cover each cell of a frame.
    struct Grid {
        std::vector<quint16> cells;
        int cols = 0, rows = 0, cell = 1;
        void reset(const ViewGeom& g, int cellPixels);
        Span span(double x, double y, double w, double h) const;
        bool anySet(const Span& s) const;
        bool allSet(const Span& s) const;
        void add(const Span& s, int by);
    };

private:
    // One pushpin in reach of the frame, as the last placement found it.
    struct Pin {
        quint64 id = 0;
        const PinData* pin = nullptr;  // valid while the pushpin is not at a changed place
        double lat = 0, lon = 0;
        int rank = 1;  // 0 top layer, 1 the usual one, 2 the layer below
        QPointF topLeft;
        Span core;       // symbol cells its middle takes (looked at; taken when shown)
        Span labelSeen;  // label cells its label looked at
        Span labelBox;   // label cells its label took
        bool shown = false, labelled = false, dirty = false;
        QPointF labelAt;
        QImage label;
        // Drawn over (placed before) another pushpin.
        bool before(const Pin& o) const { return rank != o.rank ? rank < o.rank : id > o.id; }
    };
    struct Key {
        double cx = 0, cy = 0, s = 0, k = 0, clat = 0, clon = 0;
        int w = 0, h = 0;
        qreal dpr = 0;
        int labelFont = -1;
        quint64 selected = 0, doc = 0;
        bool operator==(const Key&) const = default;
    };
    // A change's reach: the cells it took or may take, and whom it goes over.
    struct Reach {
        int rank;
        quint64 id;
        Span core, label;
        bool over(const Pin& o) const { return rank != o.rank ? rank < o.rank : id > o.id; }
    };
    void placeAll(const MapData& d, const ViewGeom& g, qreal dpr, bool fullScan);
    bool placeChanges(const MapData& d, const ViewGeom& g, qreal dpr);
    Pin candidate(const PinData& p, const ViewGeom& g) const;
    void evaluate(Pin& p, quint64 selected, qreal dpr);
    Span labelReach(const Pin& p, qreal dpr);
    void indexPins();
    void spread(const Reach& r, std::vector<Reach>& work);
    void fillLayout(PinLayout& layout, qreal dpr);

    std::vector<Pin> m_pins;  // kept pushpins in placing order, or the shown ones of a placement not kept
    bool m_valid = false;
    Key m_key;
    quint64 m_revision = 0, m_shapeRevisions = 0;
    Grid m_symbols, m_labels;
    QFont m_font;
    int m_labelHeight = 0;
    LabelCache m_cache;
    // kept pushpins by square areas of the frame, for finding those a change reaches
    static constexpr int kBucket = 32;
    int m_bucketCols = 0, m_bucketRows = 0;
    std::vector<std::vector<int>> m_buckets;
    std::vector<unsigned> m_seen;
    unsigned m_stamp = 0;
    std::vector<quint8> m_cellState;  // per index cell, while pushpins are placed anew
    std::vector<int> m_touchedCells;  // cells of m_cellState the last placement set
    // After changes that reached too far to place only them, the next
    // placements do not keep theirs, longer each time in a row.
    int m_skip = 0, m_backoff = 0;
    int m_visited = 0;
    bool m_keptLast = false;
    int m_drawnSymbols = 0, m_drawnLabels = 0;
    std::vector<quint64> m_drawnPins, m_labelledPins;
};

}  // namespace mapctl
