#include "PinPlacement.h"

#include "Geo.h"
#include "MapData.h"
#include "PinIndex.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace mapctl {

namespace {

const int kLabelPixels[5] = {15, 13, 11, 10, 8};

// Least room for name label pictures kept between frames.
constexpr qint64 kMinLabelBytes = 4LL * 1024 * 1024;

// Side of the middle square of a symbol that hides whatever lies under it.
constexpr double kSymbolCore = 12.0;

// Width of the start of a label, tested first: most crowded labels end there.
constexpr double kLabelStart = 24.0;

// Most changed places in reach placed again; beyond, every pushpin is placed anew.
constexpr size_t kMaxPlaces = 256;

using Span = PinPlacement::Span;
using Grid = PinPlacement::Grid;

// Cells of the pushpin index whose pushpins can no longer show in a frame:
// every square a symbol middle of the cell may cover is covered already by
// symbols drawn over it, so its older pushpins are passed over unseen.
class CoveredCells {
public:
    // `state` and `touched` are kept between frames: only the cells the last
    // frame touched are cleared.
    CoveredCells(std::vector<quint8>& state, std::vector<int>& touched, const Grid& grid, const ViewGeom& g)
        : m_state(state), m_touched(touched), m_grid(grid), m_g(g)
    {
        const size_t cells = static_cast<size_t>(PinIndex::kRows) * PinIndex::kColumns;
        if (m_state.size() != cells) {
            m_state.assign(cells, 0);
        } else {
            for (const int cell : m_touched)
                m_state[static_cast<size_t>(cell)] = 0;
        }
        m_touched.clear();
    }
    bool covered(int cell) const { return m_state[static_cast<size_t>(cell)] == kCovered; }
    // A pushpin of the cell was hidden: the cell is tested now and then.
    void hiddenIn(int cell)
    {
        quint8& s = m_state[static_cast<size_t>(cell)];
        if (s >= kCovered - 1)
            return;
        if (s == 0)
            m_touched.push_back(cell);
        ++s;
        if ((s & (s - 1)) == 0 && test(cell))
            s = kCovered;
    }

private:
    static constexpr quint8 kCovered = 255;
    struct HotSpots {
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    };
    static const HotSpots& hotSpots()
    {
        static const HotSpots h = [] {
            HotSpots r;
            for (int n = 0; n <= kMaxSymbol; ++n) {
                const QPointF p = symbolHotSpot(n);
                r.minX = std::min(r.minX, p.x());
                r.maxX = std::max(r.maxX, p.x());
                r.minY = std::min(r.minY, p.y());
                r.maxY = std::max(r.maxY, p.y());
            }
            return r;
        }();
        return h;
    }
    bool test(int cell) const
    {
        if (PinIndex::edgeRow(cell))
            return false;
        const double step = PinIndex::kCellDegrees;
        const double west = geo::longitudeDelta(PinIndex::cellWest(cell), m_g.clon);
        if (west + step > 179.99)  // the cell meets the far side of the view's world
            return false;
        const double south = PinIndex::cellSouth(cell);
        const double sk = m_g.s * m_g.k;
        // where the cell's pushpins stand, a pixel to spare
        const double xa = m_g.cx + west * sk - 1, xb = m_g.cx + (west + step) * sk + 1;
        const double ya = m_g.cy - (south + step - m_g.clat) * m_g.s - 1, yb = m_g.cy - (south - m_g.clat) * m_g.s + 1;
        // every symbol middle they may have
        const HotSpots& h = hotSpots();
        const double inset = kSymbolSize / 2.0 - kSymbolCore / 2;
        const double x0 = std::floor(xa - h.maxX) + inset, x1 = std::ceil(xb - h.minX) + inset + kSymbolCore;
        const double y0 = std::floor(ya - h.maxY) + inset, y1 = std::ceil(yb - h.minY) + inset + kSymbolCore;
        const int c = m_grid.cell;
        const Span span{static_cast<int>(std::floor(x0 / c)), static_cast<int>(std::floor(y0 / c)),
                        static_cast<int>(std::floor((x1 - 0.01) / c)), static_cast<int>(std::floor((y1 - 0.01) / c))};
        // only wholly inside the grid: a symbol middle beyond it is never hidden
        if (span.x0 < 0 || span.y0 < 0 || span.x1 >= m_grid.cols || span.y1 >= m_grid.rows)
            return false;
        return m_grid.allSet(span);
    }
    std::vector<quint8>& m_state;
    std::vector<int>& m_touched;
    const Grid& m_grid;
    const ViewGeom& m_g;
};

Span joined(const Span& a, const Span& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

void Grid::reset(const ViewGeom& g, int cellPixels)
{
    cell = cellPixels;
    cols = g.w / cell + 1;
    rows = g.h / cell + 1;
    cells.assign(static_cast<size_t>(cols) * rows, 0);
}

Span Grid::span(double x, double y, double w, double h) const
{
    Span s{static_cast<int>(std::floor(x / cell)), static_cast<int>(std::floor(y / cell)),
           static_cast<int>(std::floor((x + w - 0.01) / cell)), static_cast<int>(std::floor((y + h - 0.01) / cell))};
    s.x0 = std::max(s.x0, 0);
    s.y0 = std::max(s.y0, 0);
    s.x1 = std::min(s.x1, cols - 1);
    s.y1 = std::min(s.y1, rows - 1);
    return s;
}

bool Grid::anySet(const Span& s) const
{
    for (int y = s.y0; y <= s.y1; ++y) {
        const quint16* row = cells.data() + static_cast<size_t>(y) * cols;
        for (int x = s.x0; x <= s.x1; ++x)
            if (row[x])
                return true;
    }
    return false;
}

bool Grid::allSet(const Span& s) const
{
    for (int y = s.y0; y <= s.y1; ++y) {
        const quint16* row = cells.data() + static_cast<size_t>(y) * cols;
        for (int x = s.x0; x <= s.x1; ++x)
            if (!row[x])
                return false;
    }
    return true;
}

void Grid::add(const Span& s, int by)
{
    for (int y = s.y0; y <= s.y1; ++y) {
        quint16* row = cells.data() + static_cast<size_t>(y) * cols;
        for (int x = s.x0; x <= s.x1; ++x)
            row[x] = static_cast<quint16>(row[x] + by);
    }
}

void PinPlacement::place(const MapData& d, const ViewGeom& g, qreal dpr, bool fullScan, PinLayout& layout)
{
    layout.clear();
    const Key key{g.cx, g.cy, g.s, g.k, g.clat, g.clon, g.w, g.h, dpr, std::clamp(d.labelFont, 0, 4),
                  d.selectedKind == SelectionKind::Pushpin ? d.selectedId : 0, d.serial};
    m_keptLast = !fullScan && m_valid && key == m_key && placeChanges(d, g, dpr);
    if (!m_keptLast) {
        m_key = key;
        placeAll(d, g, dpr, fullScan);
    }
    fillLayout(layout, dpr);
    // a placement not kept points into the map's pushpins only for this frame
    if (!m_valid)
        m_pins.clear();
}

PinPlacement::Pin PinPlacement::candidate(const PinData& p, const ViewGeom& g) const
{
    Pin c;
    c.id = p.id;
    c.pin = &p;
    c.lat = p.lat;
    c.lon = p.lon;
    c.rank = p.layer == kLayerTop ? 0 : p.layer == kLayerBelow ? 2 : 1;
    const QPointF q = g.at(p.lat, p.lon);
    const QPointF hot = symbolHotSpot(p.symbol);
    c.topLeft = QPointF(std::round(q.x() - hot.x()), std::round(q.y() - hot.y()));
    const double half = kSymbolSize / 2.0;
    c.core = m_symbols.span(c.topLeft.x() + half - kSymbolCore / 2, c.topLeft.y() + half - kSymbolCore / 2,
                            kSymbolCore, kSymbolCore);
    c.labelAt = QPointF(c.topLeft.x() + kSymbolSize - 1, std::round(c.topLeft.y() + half - m_labelHeight / 2.0));
    return c;
}

void PinPlacement::evaluate(Pin& p, quint64 selected, qreal dpr)
{
    // a symbol whose middle lies under symbols drawn over it is left out
    p.shown = p.core.empty() || p.id == selected || !m_symbols.allSet(p.core);
    if (p.shown && !p.core.empty())
        m_symbols.add(p.core, 1);
    p.labelled = false;
    p.labelSeen = p.labelBox = Span();
    p.label = QImage();
    if (!p.shown || p.pin->label != 1 || p.pin->name.isEmpty())
        return;
    // the start of the label first: most crowded labels end there; the top
    // layer's labels always show
    const bool kept = p.rank == 0;
    const QPointF at = p.labelAt;
    p.labelSeen = m_labels.span(at.x(), at.y(), kLabelStart, m_labelHeight);
    if (!kept && m_labels.anySet(p.labelSeen))
        return;
    const Span box = m_labels.span(at.x(), at.y(), m_cache.width(p.pin->name, m_font, dpr), m_labelHeight);
    p.labelSeen = joined(p.labelSeen, box);
    if (!kept && m_labels.anySet(box))
        return;
    p.label = m_cache.label(p.pin->name, m_font, dpr);
    p.labelled = true;
    p.labelBox = box;
    if (!box.empty())
        m_labels.add(box, 1);
}

Span PinPlacement::labelReach(const Pin& p, qreal dpr)
{
    if (p.pin->label != 1 || p.pin->name.isEmpty())
        return Span();
    const double w = std::max<double>(kLabelStart, m_cache.width(p.pin->name, m_font, dpr));
    return m_labels.span(p.labelAt.x(), p.labelAt.y(), w, m_labelHeight);
}

void PinPlacement::placeAll(const MapData& d, const ViewGeom& g, qreal dpr, bool fullScan)
{
    m_pins.clear();
    m_valid = false;
    m_visited = 0;
    m_revision = d.revision;
    m_shapeRevisions = d.shapeRevisions;
    m_font = QFont(QStringLiteral("DejaVu Sans"));
    m_font.setPixelSize(kLabelPixels[std::clamp(d.labelFont, 0, 4)]);
    m_labelHeight = LabelCache::height(m_font);
    m_symbols.reset(g, 3);
    m_labels.reset(g, 4);
    if (d.pins.empty()) {
        m_valid = !fullScan;
        indexPins();
        return;
    }
    // pushpins whose symbol or label may reach into the frame, topmost first
    const GeoArea area = g.area(kReachLeft, kReachPad, kReachPad, kReachPad);
    const std::vector<PinIndex::Entry>& top = d.index.topLayer();
    enum class Scan { Full, InOrder, Query } scan = Scan::Query;
    if (fullScan)
        scan = Scan::Full;
    else if (PinIndex::cellsIn(area.lat0, area.lat1, area.lonSpan) > 4096 &&
             d.index.roughCountIn(area.lat0, area.lat1, area.lon0, area.lonSpan) > d.index.size() / 4)
        scan = Scan::InOrder;
    std::vector<PinIndex::Entry> found;
    if (scan == Scan::Query) {
        found = d.index.query(area.lat0, area.lat1, area.lon0, area.lonSpan);
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    }
    // Few enough to keep: every one in reach is kept for the next placement,
    // hidden or not. Else only the shown ones are, and older pushpins under
    // covered cells are passed over.
    const bool keep = scan == Scan::Query && found.size() + top.size() <= kMaxKept && m_skip == 0;
    if (m_skip > 0)
        --m_skip;
    if (keep)
        m_pins.reserve(found.size() + top.size());
    CoveredCells covered(m_cellState, m_touchedCells, m_symbols, g);
    const quint64 selected = d.selectedKind == SelectionKind::Pushpin ? d.selectedId : 0;
    // The top layer comes first and the layer below last: the scans hand
    // both over to their own passes.
    std::vector<std::pair<const PinData*, int>> below;
    bool ownPass = true;
    const auto consider = [&](quint64 id, const PinData* pin, int cell) {
        if (!keep && cell >= 0 && covered.covered(cell) && id != selected)
            return;
        if (!inPinReach(g, g.at(pin->lat, pin->lon)))
            return;
        if (!ownPass && pin->layer != kLayerNormal) {
            if (pin->layer == kLayerBelow)
                below.emplace_back(pin, cell);
            return;
        }
        ++m_visited;
        Pin c = candidate(*pin, g);
        evaluate(c, selected, dpr);
        if (!c.shown && cell >= 0 && !keep)
            covered.hiddenIn(cell);
        if (keep || c.shown)
            m_pins.push_back(std::move(c));
    };
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        consider(it->id, it->pin, -1);
    ownPass = false;
    // Pushpins of the index cells in and around the view, latest first; when
    // these are most of the map's, its compact list is read in order instead.
    if (scan == Scan::Full) {
        for (auto it = d.pins.rbegin(); it != d.pins.rend(); ++it)
            consider(it->first, &it->second, -1);
    } else if (scan == Scan::InOrder) {
        const std::vector<PinIndex::Item>& all = d.index.inOrder();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->pin)
                consider(it->id, it->pin, it->cell);
    } else {
        for (const PinIndex::Entry& e : found)
            consider(e.id, e.pin, PinIndex::cellOf(e.pin->lat, e.pin->lon));
    }
    ownPass = true;
    for (const auto& [pin, cell] : below)
        consider(pin->id, pin, cell);
    m_valid = keep;
    if (keep)
        indexPins();
}

bool PinPlacement::placeChanges(const MapData& d, const ViewGeom& g, qreal dpr)
{
    // every revision since the last placement must be a logged pushpin
    // change or a change of shapes alone
    // a full log may have lost the first place of a move
    if (d.pinChanges.size() >= MapData::kMaxPinChanges && d.pinChanges.front().revision > m_revision)
        return false;
    std::vector<std::pair<double, double>> places;
    quint64 pinRevisions = 0, last = 0;
    for (auto it = d.pinChanges.rbegin(); it != d.pinChanges.rend() && it->revision > m_revision; ++it) {
        if (it->revision != last)
            ++pinRevisions;
        last = it->revision;
        if (inPinReach(g, g.at(it->lat, it->lon)))
            places.emplace_back(it->lat, it->lon);
    }
    if (d.revision - m_revision != pinRevisions + (d.shapeRevisions - m_shapeRevisions))
        return false;
    m_revision = d.revision;
    m_shapeRevisions = d.shapeRevisions;
    m_visited = 0;
    if (places.empty())
        return true;
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (places.size() > kMaxPlaces)
        return false;
    const auto atPlace = [&](double lat, double lon) {
        return std::binary_search(places.begin(), places.end(), std::make_pair(lat, lon));
    };

    // The pushpins at the changed places as placed last are taken out, and
    // placed again as they are now, with every one their cells reach.
    std::vector<Reach> work;
    for (Pin& p : m_pins) {
        if (!atPlace(p.lat, p.lon))
            continue;
        work.push_back({p.rank, p.id, p.core, p.labelSeen});
        p.pin = nullptr;  // may be gone
    }
    std::vector<Pin> added;
    for (const auto& [lat, lon] : places) {
        for (const PinIndex::Entry& e : d.index.query(lat, lat, lon, 0)) {
            if (e.pin->lat != lat || e.pin->lon != lon)
                continue;
            Pin c = candidate(*e.pin, g);
            c.dirty = true;
            work.push_back({c.rank, c.id, c.core, labelReach(c, dpr)});
            added.push_back(std::move(c));
        }
    }
    const size_t limit = std::max<size_t>(64, m_pins.size() / 4);
    size_t reached = 0;
    while (!work.empty()) {
        const Reach r = work.back();
        work.pop_back();
        const size_t before = work.size();
        spread(r, work);
        reached += work.size() - before;
        if (reached > limit) {
            m_backoff = std::min(64, std::max(1, 2 * m_backoff));
            m_skip = m_backoff;
            return false;
        }
    }
    m_backoff = 0;

    // what the pushpins placed again took is free until they take it again
    for (const Pin& p : m_pins) {
        if (p.pin && !p.dirty)
            continue;
        if (p.shown && !p.core.empty())
            m_symbols.add(p.core, -1);
        if (p.labelled && !p.labelBox.empty())
            m_labels.add(p.labelBox, -1);
    }
    std::erase_if(m_pins, [](const Pin& p) { return p.pin == nullptr; });
    if (!added.empty()) {
        std::sort(added.begin(), added.end(), [](const Pin& a, const Pin& b) { return a.before(b); });
        std::vector<Pin> merged;
        merged.reserve(m_pins.size() + added.size());
        std::merge(std::make_move_iterator(m_pins.begin()), std::make_move_iterator(m_pins.end()),
                   std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
                   std::back_inserter(merged), [](const Pin& a, const Pin& b) { return a.before(b); });
        m_pins = std::move(merged);
    }
    const quint64 selected = d.selectedKind == SelectionKind::Pushpin ? d.selectedId : 0;
    for (Pin& p : m_pins) {
        if (!p.dirty)
            continue;
        evaluate(p, selected, dpr);
        p.dirty = false;
        ++m_visited;
    }
    indexPins();
    return true;
}

void PinPlacement::indexPins()
{
    const int w = std::max(m_symbols.cols * m_symbols.cell, m_labels.cols * m_labels.cell);
    const int h = std::max(m_symbols.rows * m_symbols.cell, m_labels.rows * m_labels.cell);
    m_bucketCols = w / kBucket + 1;
    m_bucketRows = h / kBucket + 1;
    m_buckets.resize(static_cast<size_t>(m_bucketCols) * m_bucketRows);
    for (std::vector<int>& b : m_buckets)
        b.clear();
    m_seen.assign(m_pins.size(), 0);
    m_stamp = 0;
    for (size_t i = 0; i < m_pins.size(); ++i) {
        const Pin& p = m_pins[i];
        const auto file = [&](const Span& s, int cell) {
            if (s.empty())
                return;
            const int bx0 = s.x0 * cell / kBucket, bx1 = ((s.x1 + 1) * cell - 1) / kBucket;
            const int by0 = s.y0 * cell / kBucket, by1 = ((s.y1 + 1) * cell - 1) / kBucket;
            for (int by = by0; by <= by1; ++by)
                for (int bx = bx0; bx <= bx1; ++bx) {
                    std::vector<int>& b = m_buckets[static_cast<size_t>(by) * m_bucketCols + bx];
                    if (b.empty() || b.back() != static_cast<int>(i))
                        b.push_back(static_cast<int>(i));
                }
        };
        file(p.core, m_symbols.cell);
        file(p.labelSeen, m_labels.cell);
    }
}

void PinPlacement::spread(const Reach& r, std::vector<Reach>& work)
{
    ++m_stamp;
    const auto visit = [&](const Span& s, int cell) {
        if (s.empty())
            return;
        const int bx0 = s.x0 * cell / kBucket, bx1 = std::min(((s.x1 + 1) * cell - 1) / kBucket, m_bucketCols - 1);
        const int by0 = s.y0 * cell / kBucket, by1 = std::min(((s.y1 + 1) * cell - 1) / kBucket, m_bucketRows - 1);
        for (int by = by0; by <= by1; ++by)
            for (int bx = bx0; bx <= bx1; ++bx)
                for (const int i : m_buckets[static_cast<size_t>(by) * m_bucketCols + bx]) {
                    if (m_seen[static_cast<size_t>(i)] == m_stamp)
                        continue;
                    m_seen[static_cast<size_t>(i)] = m_stamp;
                    Pin& p = m_pins[static_cast<size_t>(i)];
                    // only what lies under the change, and is not placed again already
                    if (!p.pin || p.dirty || !r.over(p))
                        continue;
                    if (!p.core.meets(r.core) && !p.labelSeen.meets(r.label))
                        continue;
                    p.dirty = true;
                    work.push_back({p.rank, p.id, p.core, labelReach(p, m_key.dpr)});
                }
    };
    visit(r.core, m_symbols.cell);
    visit(r.label, m_labels.cell);
}

void PinPlacement::fillLayout(PinLayout& layout, qreal dpr)
{
    qint64 labelBytes = 0;
    m_drawnPins.clear();
    m_labelledPins.clear();
    for (const Pin& p : m_pins) {
        if (!p.shown)
            continue;
        int label = -1;
        if (p.labelled) {
            label = static_cast<int>(layout.labels.size());
            labelBytes += p.label.sizeInBytes();
            layout.labels.push_back({p.labelAt, p.label});
        }
        layout.shown.push_back({p.pin, p.topLeft, label});
    }
    // the cache keeps about the labels of three such frames
    m_cache.setMaxBytes(std::max<qint64>(kMinLabelBytes, 3 * labelBytes / std::max(1.0, dpr * dpr)));
    m_drawnSymbols = static_cast<int>(layout.shown.size());
    m_drawnLabels = static_cast<int>(layout.labels.size());
    for (auto it = layout.shown.rbegin(); it != layout.shown.rend(); ++it) {
        m_drawnPins.push_back(it->pin->id);
        if (it->label >= 0)
            m_labelledPins.push_back(it->pin->id);
    }
}

}  // namespace mapctl
