#include "PlaceLabels.h"

#include "MapData.h"
#include "PinLayout.h"
#include "PlaceNames.h"
#include "Symbols.h"
#include "ViewGeom.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace mapctl {

namespace {

// Places looked at in one frame, weightiest first.
constexpr size_t kMaxCandidates = 4000;

// Looks of a name, from small towns up to capitals and large cities.
enum Style { Village, Town, City, Major };

Style styleOf(const PlaceSet::Place& place)
{
    if (place.kind == PlaceSet::Capital || place.population >= 1000000)
        return Major;
    if (place.population >= 100000)
        return City;
    if (place.population >= 10000)
        return Town;
    return Village;
}

double dotRadius(Style style) { return style == Major ? 3.5 : style == City ? 3.0 : 2.5; }

// Which of two places wins where their names would touch: a capital, then
// the larger place; parts of towns after whole towns.
bool wins(const PlaceSet::Place* a, const PlaceSet::Place* b)
{
    const auto rank = [](const PlaceSet::Place* p) {
        return std::tuple(p->kind == PlaceSet::Capital, p->kind != PlaceSet::Section, std::max<quint32>(p->population, 1000),
                          p->weight);
    };
    return rank(a) > rank(b);
}

}  // namespace

quint32 PlaceLabels::minWeight(double pixelsPerDegree)
{
    // as many names at every zoom: the area shown goes with 1/scale², and the
    // number of places above a population goes roughly with 1/population;
    // zoomed out to continents, the largest cities and most capitals
    const double s = std::max(pixelsPerDegree, 1e-3);
    return static_cast<quint32>(std::min(1.0e8 / (s * s), 4e6));
}

void PlaceLabels::Cover::reset(QSize size)
{
    m_cols = size.width() / kCell + 1;
    m_rows = size.height() / kCell + 1;
    m_words = (m_cols + 63) / 64;
    m_bits.assign(static_cast<size_t>(m_rows) * m_words, 0);
}

bool PlaceLabels::Cover::apply(const QRectF& r, bool set) const
{
    // every cell the rectangle touches
    const int x0 = std::max(0, static_cast<int>(std::floor(r.left() / kCell)));
    const int y0 = std::max(0, static_cast<int>(std::floor(r.top() / kCell)));
    const int x1 = std::min(m_cols - 1, static_cast<int>(std::floor(r.right() / kCell)));
    const int y1 = std::min(m_rows - 1, static_cast<int>(std::floor(r.bottom() / kCell)));
    for (int y = y0; y <= y1; ++y) {
        std::uint64_t* row = m_bits.data() + static_cast<size_t>(y) * m_words;
        for (int w = x0 / 64; w <= x1 / 64; ++w) {
            const int from = std::max(x0, w * 64) - w * 64, to = std::min(x1, w * 64 + 63) - w * 64;
            const std::uint64_t mask = (to == 63 ? ~0ULL : ((1ULL << (to + 1)) - 1)) & ~((1ULL << from) - 1);
            if (set)
                row[w] |= mask;
            else if (row[w] & mask)
                return true;
        }
    }
    return false;
}

const PlaceLabels::NamePicture& PlaceLabels::namePicture(const PlaceSet& set, const PlaceSet::Place& place, int style,
                                                         int basePixels, qreal dpr, quint64 setGeneration)
{
    if (dpr != m_pictureDpr || basePixels != m_pictureBase || setGeneration != m_pictureSet) {
        m_pictures.clear();
        m_pictureDpr = dpr;
        m_pictureBase = basePixels;
        m_pictureSet = setGeneration;
    }
    // by where the name lies in the set's names, and the style
    const quint64 key = static_cast<quint64>(place.nameAt) << 2 | static_cast<quint64>(style);
    if (const NamePicture* known = m_pictures.use(key))
        return *known;
    const QString name = set.name(place);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(basePixels + style - 1);
    font.setBold(style == Major);
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(name, Qt::ElideRight, 300);
    const QSizeF size(std::ceil(fm.horizontalAdvance(shown)) + 4, std::ceil(fm.height()) + 2);
    QImage img(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addText(2, 1 + fm.ascent(), font, shown);
    // a light halo keeps the name readable over lines and colours
    p.strokePath(path, QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, style == Major ? QColor(0x1a, 0x1a, 0x1a) : QColor(0x33, 0x33, 0x38));
    p.end();
    return m_pictures.insert(key, {name, img}, 1, kMaxPictures);
}

void PlaceLabels::draw(QPainter& p, const MapData& d, const ViewGeom& v, qreal dpr, int pinLabelPixels, bool wait,
                       const PinLayout& pins, const std::vector<QRectF>& keepClear)
{
    m_drawn.clear();
    PlaceNames& source = PlaceNames::instance();
    const PlaceSet* set = wait ? source.places() : source.placesOrStartReading();
    const QSize size(v.w, v.h);
    if (!set || size.isEmpty() || d.scale <= 0)
        return;
    const GeoArea a = v.area(0, 0, 0, 0);
    const size_t inView =
        PinIndex::cellsIn(a.lat0, a.lat1, a.lonSpan) > 4096 ? d.index.size() : d.index.countIn(a.lat0, a.lat1, a.lon0, a.lonSpan);
    if (inView > kMaxPins)
        return;

    std::vector<const PlaceSet::Place*> candidates;
    set->visit(a.lat0, a.lat1, a.lon0, a.lonSpan, minWeight(d.scale), [&](const PlaceSet::Place& place) { candidates.push_back(&place); });
    if (candidates.empty())
        return;
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* b) { return a->weight > b->weight; });
    if (candidates.size() > kMaxCandidates)
        candidates.resize(kMaxCandidates);
    std::stable_sort(candidates.begin(), candidates.end(), wins);

    m_pinCover.reset(size);
    m_symbolCover.reset(size);
    m_nameCover.reset(size);
    for (const PinLayout::Shown& pin : pins.shown) {
        QRectF box(pin.topLeft, QSizeF(kSymbolSize, kSymbolSize));
        m_symbolCover.take(box);
        if (pin.label >= 0) {
            const PinLayout::Label& label = pins.labels[static_cast<size_t>(pin.label)];
            box |= QRectF(label.at, label.image.deviceIndependentSize());
        }
        // and the frame round a selected symbol
        m_pinCover.take(box.adjusted(-3, -3, 3, 3));
    }
    for (const QRectF& r : keepClear)
        m_pinCover.take(r);
    const int base = std::max(10, pinLabelPixels);
    const QRectF view(0, 0, size.width(), size.height());
    struct Placed {
        QPointF at;
        QImage image;
        QPointF centre;
        Style style;
    };
    std::vector<Placed> placed;
    // The dots of larger places that come after a capital: its name keeps
    // off them where it can.
    std::vector<QRectF> laterDots;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PlaceSet::Place* place = candidates[i];
        const QPointF q = v.at(place->lat, place->lon);
        if (!view.contains(q))
            continue;
        const Style style = styleOf(*place);
        const double r = dotRadius(style);
        QRectF dot(q.x() - r - 1, q.y() - r - 1, 2 * r + 2, 2 * r + 2);
        if (!view.contains(dot) || !m_nameCover.isFree(dot))
            continue;
        // a station on the place marks it: the name goes beside it, without a
        // dot; under a station's name label the place is left out
        if (!m_symbolCover.isFree(dot.adjusted(r, r, -r, -r)))
            dot = QRectF();
        else if (!m_pinCover.isFree(dot))
            continue;
        const NamePicture& picture = namePicture(*set, *place, style, base, dpr, source.generation());
        const QImage image = picture.image;
        const QSizeF is(image.width() / dpr, image.height() / dpr);
        laterDots.clear();
        if (place->kind == PlaceSet::Capital) {
            for (size_t j = i + 1; j < candidates.size(); ++j) {
                const PlaceSet::Place* later = candidates[j];
                if (later->kind == PlaceSet::Capital || later->population <= place->population)
                    continue;
                const QPointF at = v.at(later->lat, later->lon);
                const double lr = dotRadius(styleOf(*later)) + 1;
                if (view.contains(at))
                    laterDots.emplace_back(at.x() - lr, at.y() - lr, 2 * lr, 2 * lr);
            }
        }
        // right of the dot, then left, above and below; beside a station a
        // little further out as well
        const double gaps[] = {r, 8, 14, 22};
        const int rings = dot.isNull() ? 4 : 1;
        bool done = false;
        // first keeping off the later larger places' dots, then anywhere
        for (int attempt = laterDots.empty() ? rings : 0; attempt < 2 * rings && !done; ++attempt) {
            const bool keepOff = attempt < rings;
            const double g = gaps[attempt % rings];
            const QPointF tries[] = {{q.x() + g + 1, q.y() - is.height() / 2}, {q.x() - g - 1 - is.width(), q.y() - is.height() / 2},
                                     {q.x() - is.width() / 2, q.y() - g - is.height()}, {q.x() - is.width() / 2, q.y() + g}};
            for (const QPointF& at : tries) {
                const QRectF box(QPointF(std::round(at.x()), std::round(at.y())), is);
                // the picture's clear rim may touch what lies next to it
                const QRectF inner = box.adjusted(1, 1, -1, -1);
                if (!view.contains(box) || !m_pinCover.isFree(inner) || !m_nameCover.isFree(inner))
                    continue;
                if (keepOff && std::any_of(laterDots.begin(), laterDots.end(),
                                              [&](const QRectF& d) { return d.intersects(box.adjusted(-4, -2, 4, 2)); }))
                    continue;
                // with some room round it, so that names do not run together
                m_nameCover.take(box.adjusted(-4, -2, 4, 2));
                if (!dot.isNull())
                    m_nameCover.take(dot);
                placed.push_back({box.topLeft(), image, dot.isNull() ? QPointF(-1, -1) : q, style});
                m_drawn.push_back({picture.name, box, dot});
                done = true;
                break;
            }
        }
    }

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const Placed& pl : placed) {
        if (pl.centre.x() < 0)
            continue;
        const double r = dotRadius(pl.style);
        p.setPen(QPen(QColor(255, 255, 255, 220), 1.2));
        p.setBrush(pl.style == Major ? QColor(0xb0, 0x20, 0x20) : QColor(0x40, 0x40, 0x48));
        p.drawEllipse(pl.centre, r, r);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Placed& pl : placed)
        p.drawImage(pl.at, pl.image);
    p.restore();
}

}  // namespace mapctl
