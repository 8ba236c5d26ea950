/*
 * Implements the map document and the handle objects that reach into it (Location, Pushpin, Shape,
 * DataSet, Recordset). A handle holds a QPointer to the document plus an id, and looks the id up
 * again on every call, so a closed map or a removed item surfaces as a MapError rather than a
 * dangling reference. Each pushpin lives in three structures that are kept in step: the pins map,
 * the area index and the name table. Every add, remove, rename or move updates all three. Drawn
 * changes go through touch, touchPin or touchShape, which mark the map unsaved, raise the revision
 * and emit contentChanged; view changes go through notifyView instead. Files and the clipboard
 * share one JSON encoding of items, read back by a strict Reader.
 */
#include "MapDocument.h"

#include "DataFiles.h"
#include "Geo.h"
#include "MapData.h"
#include "Symbols.h"

#include <QClipboard>
#include <QFile>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace mapctl {

namespace {

// Scale bounds in pixels per degree. setScale, setView and zoomAt clamp to them, and fromJson
// rejects a file whose scale lies outside them.
constexpr double kMinScale = 0.5;      // pixels per degree
constexpr double kMaxScale = 400000.0;
// toJson writes this name and version, and fromJson requires both exactly; any other value is
// reported as not a map file.
const char* const kFormatName = "Kestrova map";
constexpr int kFormatVersion = 1;
// paste looks for this MIME type only; plain text put beside it is never read back.
const char* const kClipboardMime = "application/x-kestrova-map-items";
// Files larger than this (256 MiB) are refused by load before any parsing.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

// Every error leaves through a thrown MapError. The [[noreturn]] helpers let callers skip a return
// after a failed check.
[[noreturn]] void fail(int number, const QString& text) { throw MapError(number, text); }

[[noreturn]] void failDeleted() { fail(kErrObjectDeleted, QStringLiteral("The object has been deleted.")); }

[[noreturn]] void failArgument(const QString& what)
{
    fail(kErrInvalidArgument, QStringLiteral("Invalid argument: %1").arg(what));
}

bool finite(double v) { return std::isfinite(v); }

// The finite test also rejects NaN, which would pass both comparisons. The bounds are inclusive,
// so exactly ±90 and ±180 are accepted.
void checkLatLon(double lat, double lon)
{
    if (!finite(lat) || lat < -90.0 || lat > 90.0)
        failArgument(QStringLiteral("latitude"));
    if (!finite(lon) || lon < -180.0 || lon > 180.0)
        failArgument(QStringLiteral("longitude"));
}

// Horizontal pixels per degree are the scale times this stretch at the given latitude; project,
// unproject, panBy and anchorAt all use it.
double stretchFor(double centerLat) { return geo::viewStretch(centerLat); }

// Always written by putOnClipboard, but read by paste only when there is no QGuiApplication.
QByteArray fallbackClipboard;  // used when there is no GUI application

// Puts copied map items on the clipboard, with a plain text beside them.
void putOnClipboard(const QJsonArray& pins, const QJsonArray& shapes, const QString& text)
{
    // The item arrays use the same per-item objects as the file format, so paste can check them
    // with readPin and readShape.
    QJsonObject o;
    o["pushpins"] = pins;
    o["shapes"] = shapes;
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    if (qGuiApp) {
        // setMimeData hands the QMimeData to the system clipboard, which deletes it when it is
        // replaced.
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kClipboardMime), bytes);
        if (!text.isEmpty())
            mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    fallbackClipboard = bytes;
}

// No id is written: readers assign fresh ids. The layer key is left out at its default, and
// readPin keeps the default when the key is missing.
QJsonObject pinToJson(const PinData& p)
{
    QJsonObject o;
    o["name"] = p.name;
    o["lat"] = p.lat;
    o["lon"] = p.lon;
    o["alt"] = p.alt;
    o["note"] = p.note.toString();
    o["symbol"] = p.symbol;
    o["label"] = p.label;
    if (p.layer != kLayerNormal)
        o["layer"] = p.layer;
    return o;
}

// Every field is always written, because readShape requires each one.
QJsonObject shapeToJson(const ShapeData& s)
{
    QJsonObject o;
    o["type"] = s.kind;
    o["lat1"] = s.lat1;
    o["lon1"] = s.lon1;
    o["lat2"] = s.lat2;
    o["lon2"] = s.lon2;
    o["width"] = s.width;
    o["height"] = s.height;
    o["unit"] = s.unit;
    o["color"] = s.format.color;
    o["visible"] = s.format.visible;
    o["weight"] = s.format.weight;
    o["beginArrow"] = s.format.beginArrow;
    o["endArrow"] = s.format.endArrow;
    return o;
}

// Strict readers: any missing or wrong field makes the whole file foreign.
struct Reader {
    // Once any field fails, ok stays false. Later reads still run, but callers throw away the
    // result. One Reader can therefore check a whole file or clipboard, and a single bad field
    // anywhere rejects it all.
    bool ok = true;
    // A non-number yields 0. A number out of range is returned as read, but the reader is already
    // failed.
    double num(const QJsonObject& o, const char* key, double lo, double hi)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble()) {
            ok = false;
            return 0;
        }
        const double d = v.toDouble();
        if (!finite(d) || d < lo || d > hi)
            ok = false;
        return d;
    }
    int integer(const QJsonObject& o, const char* key, int lo, int hi)
    {
        const double d = num(o, key, lo, hi);
        // Whole numbers only. For example, a unit of 0.5 passes num's range 0..1 but fails here,
        // and integer then returns 0. It also returns 0 whenever an earlier field has already
        // failed.
        if (ok && d != std::floor(d))
            ok = false;
        return ok ? static_cast<int>(d) : 0;
    }
    QString text(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    bool flag(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
};

// The result is the shared ok flag, so a failure from an earlier object also shows up as false
// here.
bool readPin(Reader& r, const QJsonObject& o, PinData& p)
{
    p.name = r.text(o, "name");
    p.lat = r.num(o, "lat", -90, 90);
    p.lon = r.num(o, "lon", -180, 180);
    p.alt = r.num(o, "alt", -1e9, 1e9);
    p.note = PackedText(r.text(o, "note"));
    p.symbol = r.integer(o, "symbol", 0, kMaxSymbol);
    p.label = r.integer(o, "label", 0, 1);
    // Layer is the only optional field; without it the pin keeps kLayerNormal from PinData.
    if (o.contains(QLatin1String("layer")))
        p.layer = r.integer(o, "layer", kLayerBelow, kLayerTop);
    return r.ok;
}

bool readShape(Reader& r, const QJsonObject& o, ShapeData& s)
{
    // The type is read over a wide range and then narrowed to the two known kinds. A type of 5
    // passes integer but fails here.
    s.kind = r.integer(o, "type", 0, 100000);
    if (r.ok && s.kind != kShapeLine && s.kind != kShapeRadius)
        r.ok = false;
    s.lat1 = r.num(o, "lat1", -90, 90);
    s.lon1 = r.num(o, "lon1", -180, 180);
    s.lat2 = r.num(o, "lat2", -90, 90);
    s.lon2 = r.num(o, "lon2", -180, 180);
    s.width = r.num(o, "width", 0, 1e9);
    s.height = r.num(o, "height", 0, 1e9);
    s.unit = r.integer(o, "unit", 0, 1);
    // The colour range read from data starts at -1, while setLineColor takes only 0 and upward.
    s.format.color = r.integer(o, "color", -1, 0xFFFFFF);
    s.format.visible = r.flag(o, "visible");
    s.format.weight = r.integer(o, "weight", 0, 64);
    s.format.beginArrow = r.flag(o, "beginArrow");
    s.format.endArrow = r.flag(o, "endArrow");
    return r.ok;
}

}  // namespace

// ---------------------------------------------------------------- Location

static MapDocument* requireDoc(const QPointer<MapDocument>& doc)
{
    // A QPointer becomes null when its QObject is destroyed, so a handle that outlives its map
    // fails with kErrNoActiveMap instead of touching freed memory.
    if (!doc)
        fail(kErrNoActiveMap, QStringLiteral("The map of this object is no longer open."));
    return doc.data();
}

double Location::latitude() const
{
    // m_valid is set by MapDocument::location; a Location not made there fails on every accessor.
    if (!m_valid)
        fail(kErrObjectDeleted, QStringLiteral("Object variable not set."));
    return m_lat;
}

double Location::longitude() const
{
    if (!m_valid)
        fail(kErrObjectDeleted, QStringLiteral("Object variable not set."));
    return m_lon;
}

double Location::altitude() const
{
    if (!m_valid)
        fail(kErrObjectDeleted, QStringLiteral("Object variable not set."));
    return m_alt;
}

void Location::goTo() const
{
    // Validity is checked before the map, so an unset Location reports kErrObjectDeleted even when
    // its map is also gone.
    if (!m_valid)
        fail(kErrObjectDeleted, QStringLiteral("Object variable not set."));
    requireDoc(m_doc)->goTo(*this);
}

// ---------------------------------------------------------------- Pushpin

static PinData& pinOf(const QPointer<MapDocument>& doc, quint64 id)
{
    // Ids start at 1 (MapData::nextId), so id 0 marks an empty handle. It fails before the map is
    // even checked.
    if (id == 0)
        fail(kErrObjectDeleted, QStringLiteral("Object variable not set."));
    MapDocument* m = requireDoc(doc);
    // data() gives a const view; the handle writes through it to change the pin in place.
    auto& pins = const_cast<MapData&>(m->data()).pins;
    auto it = pins.find(id);
    if (it == pins.end())
        failDeleted();
    return it->second;
}

bool Pushpin::isAlive() const
{
    // Unlike the accessors, isAlive never throws; it answers false for an empty handle, a closed
    // map or a removed pin.
    return m_doc && m_id != 0 && m_doc->data().pins.count(m_id) != 0;
}

QString Pushpin::name() const { return pinOf(m_doc, m_id).name; }

void Pushpin::setName(const QString& name)
{
    PinData& p = pinOf(m_doc, m_id);
    // An unchanged name leaves the name table, the revision and the saved flag alone.
    if (p.name == name)
        return;
    MapData& d = *m_doc->d;
    // The old entry is removed before p.name is overwritten, because removal looks the pin up
    // under its old name.
    d.byName.remove(p.name, m_id);
    d.byName.add(name, m_id);
    p.name = name;
    m_doc->touchPin(p.lat, p.lon);
}

Location Pushpin::location() const
{
    const PinData& p = pinOf(m_doc, m_id);
    return m_doc->location(p.lat, p.lon, p.alt);
}

void Pushpin::setLocation(const Location& location)
{
    // The pin is looked up before the argument is checked, so a removed pin reports
    // kErrObjectDeleted even when it is also given a null location.
    PinData& p = pinOf(m_doc, m_id);
    if (location.isNull())
        failArgument(QStringLiteral("location"));
    // a report from where the station already is changes nothing drawn
    if (p.lat == location.m_lat && p.lon == location.m_lon && p.alt == location.m_alt)
        return;
    // The old position is kept so the index can find the pin's old cell. touchPin then records
    // both places under one revision, and frames showing either place know to redraw.
    const double oldLat = p.lat, oldLon = p.lon;
    p.lat = location.m_lat;
    p.lon = location.m_lon;
    p.alt = location.m_alt;
    m_doc->d->index.move(p, oldLat, oldLon);
    m_doc->touchPin(p.lat, p.lon, oldLat, oldLon);
}

QString Pushpin::note() const { return pinOf(m_doc, m_id).note.toString(); }

void Pushpin::setNote(const QString& note)
{
    PinData& p = pinOf(m_doc, m_id);
    // assign answers false for the same text, so nothing is marked. The note is not drawn, so only
    // the saved flag is cleared: no revision and no signal.
    if (!p.note.assign(note))
        return;
    m_doc->touchUndrawn();
}

int Pushpin::symbol() const { return pinOf(m_doc, m_id).symbol; }

void Pushpin::setSymbol(int symbol)
{
    PinData& p = pinOf(m_doc, m_id);
    // The pin is checked before the argument, so a removed pin fails first. The valid range is
    // 0..kMaxSymbol inclusive.
    if (symbol < 0 || symbol > kMaxSymbol)
        failArgument(QStringLiteral("symbol"));
    if (p.symbol == symbol)
        return;
    p.symbol = symbol;
    // The index entry is refreshed after the symbol changes.
    m_doc->d->index.update(p);
    m_doc->touchPin(p.lat, p.lon);
}

int Pushpin::nameLabel() const { return pinOf(m_doc, m_id).label; }

void Pushpin::setNameLabel(int state)
{
    PinData& p = pinOf(m_doc, m_id);
    // Only 0 and 1 are accepted, the same range readPin takes from files.
    if (state != 0 && state != 1)
        failArgument(QStringLiteral("name label state"));
    if (p.label == state)
        return;
    p.label = state;
    m_doc->touchPin(p.lat, p.lon);
}

int Pushpin::layer() const { return pinOf(m_doc, m_id).layer; }

void Pushpin::setLayer(int layer)
{
    PinData& p = pinOf(m_doc, m_id);
    if (layer < kLayerBelow || layer > kLayerTop)
        failArgument(QStringLiteral("layer"));
    if (p.layer == layer)
        return;
    p.layer = layer;
    // The index entry is refreshed after the layer changes, as it is for the symbol.
    m_doc->d->index.update(p);
    m_doc->touchPin(p.lat, p.lon);
}

void Pushpin::select()
{
    // Called only to fail on a removed pin. Selection raises the revision and emits
    // contentChanged, but leaves the saved flag as it is.
    pinOf(m_doc, m_id);
    m_doc->d->selectedId = m_id;
    m_doc->d->selectedKind = SelectionKind::Pushpin;
    ++m_doc->d->revision;
    emit m_doc->contentChanged();
}

void Pushpin::cut()
{
    // Copy runs first because remove erases the pin's data.
    copy();
    remove();
}

void Pushpin::copy()
{
    const PinData& p = pinOf(m_doc, m_id);
    // The plain text is the name alone, or the name, a newline and the note when there is a note.
    putOnClipboard(QJsonArray{pinToJson(p)}, QJsonArray{},
                   p.note.isEmpty() ? p.name : p.name + QLatin1Char('\n') + p.note.toString());
}

void Pushpin::remove()
{
    PinData& p = pinOf(m_doc, m_id);
    MapData& d = *m_doc->d;
    // The name table is updated while p.name still holds the name it was filed under.
    d.byName.remove(p.name, m_id);
    if (d.selectedKind == SelectionKind::Pushpin && d.selectedId == m_id) {
        d.selectedKind = SelectionKind::None;
        d.selectedId = 0;
    }
    // The coordinates are copied because p refers to the map node that erase frees. The index
    // entry goes first because it points at that node.
    const double lat = p.lat, lon = p.lon;
    d.index.remove(m_id, lat, lon);
    d.pins.erase(m_id);
    m_doc->touchPin(lat, lon);
}

// ---------------------------------------------------------------- Shape

static ShapeData& shapeOf(const QPointer<MapDocument>& doc, quint64 id)
{
    // Same checks as pinOf: id 0 means an empty handle, then the map, then whether the shape still
    // exists.
    if (id == 0)
        fail(kErrObjectDeleted, QStringLiteral("Object variable not set."));
    MapDocument* m = requireDoc(doc);
    auto& shapes = const_cast<MapData&>(m->data()).shapes;
    auto it = shapes.find(id);
    if (it == shapes.end())
        failDeleted();
    return it->second;
}

bool Shape::isAlive() const { return m_doc && m_id != 0 && m_doc->data().shapes.count(m_id) != 0; }
int Shape::type() const { return shapeOf(m_doc, m_id).kind; }

Location Shape::from() const
{
    const ShapeData& s = shapeOf(m_doc, m_id);
    return m_doc->location(s.lat1, s.lon1);
}

Location Shape::to() const
{
    const ShapeData& s = shapeOf(m_doc, m_id);
    return m_doc->location(s.lat2, s.lon2);
}

double Shape::width() const { return shapeOf(m_doc, m_id).width; }
double Shape::height() const { return shapeOf(m_doc, m_id).height; }
LineFormat Shape::lineFormat() const { return shapeOf(m_doc, m_id).format; }

// Unlike the pushpin setters, the shape setters have no same-value shortcut. Every call bumps
// shapeRevisions and revision and marks the map unsaved.
void Shape::setLineColor(int rgb)
{
    ShapeData& s = shapeOf(m_doc, m_id);
    // The shape is looked up before the colour is checked, so a removed shape fails first.
    if (rgb < 0 || rgb > 0xFFFFFF)
        failArgument(QStringLiteral("colour"));
    s.format.color = rgb;
    m_doc->touchShape();
}

void Shape::setLineVisible(bool visible)
{
    shapeOf(m_doc, m_id).format.visible = visible;
    m_doc->touchShape();
}

void Shape::setLineWeight(int weight)
{
    ShapeData& s = shapeOf(m_doc, m_id);
    // Weight 0..64 inclusive, the same range readShape accepts.
    if (weight < 0 || weight > 64)
        failArgument(QStringLiteral("line weight"));
    s.format.weight = weight;
    m_doc->touchShape();
}

void Shape::setBeginArrow(bool on)
{
    shapeOf(m_doc, m_id).format.beginArrow = on;
    m_doc->touchShape();
}

void Shape::setEndArrow(bool on)
{
    shapeOf(m_doc, m_id).format.endArrow = on;
    m_doc->touchShape();
}

void Shape::select()
{
    // Existence check only. Like Pushpin::select, selecting changes the revision but not the saved
    // flag.
    shapeOf(m_doc, m_id);
    m_doc->d->selectedId = m_id;
    m_doc->d->selectedKind = SelectionKind::Shape;
    ++m_doc->d->revision;
    emit m_doc->contentChanged();
}

void Shape::cut()
{
    copy();
    remove();
}

void Shape::copy()
{
    // Shapes carry no plain text, so other applications see only the MIME data.
    putOnClipboard(QJsonArray{}, QJsonArray{shapeToJson(shapeOf(m_doc, m_id))}, QString());
}

void Shape::remove()
{
    // Called for its failure on a removed shape. The selection is cleared before erasing, so
    // selectedShape never names a missing id through this path.
    shapeOf(m_doc, m_id);
    MapData& d = *m_doc->d;
    if (d.selectedKind == SelectionKind::Shape && d.selectedId == m_id) {
        d.selectedKind = SelectionKind::None;
        d.selectedId = 0;
    }
    d.shapes.erase(m_id);
    m_doc->touchShape();
}

// ---------------------------------------------------------------- Data set

QString DataSet::name() const
{
    // A fixed name; only an open map is required, not an existing data set.
    requireDoc(m_doc);
    return QStringLiteral("My Pushpins");
}

int DataSet::recordCount() const
{
    MapDocument* m = requireDoc(m_doc);
    // hasDataSet is set by the first added or pasted pin and by loading a file that has one.
    // Without it, a data set handle acts as deleted.
    if (!m->data().hasDataSet)
        failDeleted();
    return static_cast<int>(m->data().pins.size());
}

// Takes a snapshot of the current pin ids in increasing order. Pins added later are not seen, and
// removed ones are skipped while moving. The list is shared, so copies of the Recordset share it.
Recordset DataSet::queryAllRecords() const
{
    MapDocument* m = requireDoc(m_doc);
    if (!m->data().hasDataSet)
        failDeleted();
    auto ids = std::make_shared<std::vector<quint64>>();
    ids->reserve(m->data().pins.size());
    for (const auto& [id, pin] : m->data().pins)
        ids->push_back(id);
    Recordset r;
    r.m_doc = m_doc;
    r.m_ids = std::move(ids);
    r.m_pos = 0;
    r.skipDeleted();
    return r;
}

// Moves past ids whose pins have been removed since the snapshot. It does nothing without a map or
// a list.
void Recordset::skipDeleted()
{
    if (!m_doc || !m_ids)
        return;
    const auto& pins = m_doc->data().pins;
    while (m_pos < m_ids->size() && pins.count((*m_ids)[m_pos]) == 0)
        ++m_pos;
}

void Recordset::moveFirst()
{
    requireDoc(m_doc);
    m_pos = 0;
    skipDeleted();
}

void Recordset::moveNext()
{
    requireDoc(m_doc);
    // Moving past the end fails instead of staying at end of file.
    if (!m_ids || m_pos >= m_ids->size())
        fail(kErrObjectDeleted, QStringLiteral("No current record."));
    ++m_pos;
    skipDeleted();
}

bool Recordset::eof() const
{
    // Only the position is compared. A trailing run of removed pins is seen as eof only after a
    // move has skipped it.
    requireDoc(m_doc);
    return !m_ids || m_pos >= m_ids->size();
}

Pushpin Recordset::pushpin() const
{
    requireDoc(m_doc);
    if (!m_ids || m_pos >= m_ids->size())
        fail(kErrObjectDeleted, QStringLiteral("No current record."));
    const quint64 id = (*m_ids)[m_pos];
    // The pin can be removed after the last skip, so it is checked again here.
    if (m_doc->data().pins.count(id) == 0)
        failDeleted();
    return Pushpin(m_doc.data(), id);
}

// ---------------------------------------------------------------- Document

MapDocument::MapDocument(int region, QObject* parent) : QObject(parent), d(std::make_unique<MapData>())
{
    // Only the two region constants are accepted. The unit and the start centre follow the region.
    if (region != kRegionNorthAmerica && region != kRegionEurope)
        failArgument(QStringLiteral("region"));
    d->region = region;
    d->unit = region == kRegionEurope ? kUnitKilometres : kUnitMiles;
    if (region == kRegionEurope) {
        d->centerLat = 52.0;
        d->centerLon = 12.0;
    } else {
        d->centerLat = 44.0;
        d->centerLon = -98.0;
    }
    // MapData's default height of 480 gives 480 / 50 = 9.6 pixels per degree for North America,
    // and 480 / 32 = 15 for Europe.
    d->scale = startScale(region, d->height);
}

double MapDocument::startScale(int region, int height)
{
    // the region's start view shows 32 (Europe) or 50 (North America) degrees of latitude
    return std::max(height, 1) / (region == kRegionEurope ? 32.0 : 50.0);
}

MapDocument::~MapDocument() = default;

void MapDocument::touch()
{
    // The shared path for drawn changes that record no pin place.
    d->saved = false;
    ++d->revision;
    emit contentChanged();
}

void MapDocument::touchPin(double lat, double lon)
{
    d->saved = false;
    // The revision is raised before notePinChange, so the recorded place carries the revision this
    // change made.
    ++d->revision;
    d->notePinChange(lat, lon);
    emit contentChanged();
}

void MapDocument::touchPin(double lat, double lon, double oldLat, double oldLon)
{
    d->saved = false;
    ++d->revision;
    // The old place and then the new one, both with the same revision.
    d->notePinChange(oldLat, oldLon);
    d->notePinChange(lat, lon);
    emit contentChanged();
}

// For changes that are saved but not drawn: no revision, no signal.
void MapDocument::touchUndrawn() { d->saved = false; }

void MapDocument::touchShape()
{
    // shapeRevisions moves only here, so it counts shape changes alone, while touch also raises
    // the overall revision.
    ++d->shapeRevisions;
    touch();
}

// View changes neither mark the map unsaved nor raise the revision; the view is still written by
// toJson.
void MapDocument::notifyView() { emit viewChanged(); }

int MapDocument::region() const { return d->region; }
bool MapDocument::saved() const { return d->saved; }
void MapDocument::setSaved(bool saved) { d->saved = saved; }
bool MapDocument::startupMap() const { return d->startupMap; }
void MapDocument::setStartupMap(bool on) { d->startupMap = on; }
int MapDocument::style() const { return d->style; }

void MapDocument::setStyle(int style)
{
    // Styles 0..4 inclusive; the same value returns before touch.
    if (style < 0 || style > 4)
        failArgument(QStringLiteral("map style"));
    if (d->style == style)
        return;
    d->style = style;
    touch();
}

int MapDocument::labelFont() const { return d->labelFont; }

void MapDocument::setLabelFont(int font)
{
    if (font < 0 || font > 4)
        failArgument(QStringLiteral("label font"));
    if (d->labelFont == font)
        return;
    d->labelFont = font;
    touch();
}

int MapDocument::distanceUnit() const { return d->unit; }
// Any value other than kUnitMiles becomes kilometres. The map is not marked unsaved and no signal
// is sent, although toJson writes the unit.
void MapDocument::setDistanceUnit(int unit) { d->unit = unit == kUnitMiles ? kUnitMiles : kUnitKilometres; }

Location MapDocument::location(double latitude, double longitude, double altitude) const
{
    // Altitude has no range, only a finite check. Latitude and longitude must lie inside the
    // globe's bounds.
    checkLatLon(latitude, longitude);
    if (!finite(altitude))
        failArgument(QStringLiteral("altitude"));
    Location l;
    // Location keeps a non-const document pointer so goTo can later move this map's view.
    l.m_doc = const_cast<MapDocument*>(this);
    l.m_lat = latitude;
    l.m_lon = longitude;
    l.m_alt = altitude;
    l.m_valid = true;
    return l;
}

double MapDocument::distance(const Location& a, const Location& b) const
{
    if (a.isNull() || b.isNull())
        failArgument(QStringLiteral("location"));
    // The result is in the map's current distance unit.
    return geo::distance(a.m_lat, a.m_lon, b.m_lat, b.m_lon, d->unit);
}

int MapDocument::width() const { return d->width; }
int MapDocument::height() const { return d->height; }

void MapDocument::setViewSize(int width, int height)
{
    // The size is clamped to at least 1 pixel. An unchanged size sends no viewChanged.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == d->width && height == d->height)
        return;
    d->width = width;
    d->height = height;
    notifyView();
}

// The stored longitude is normalized before location() checks it against ±180.
Location MapDocument::center() const { return location(d->centerLat, geo::normalizeLongitude(d->centerLon)); }

void MapDocument::goTo(const Location& location)
{
    if (location.isNull())
        failArgument(QStringLiteral("location"));
    // The latitude is taken as the Location holds it; a Location from location() was already
    // checked.
    d->centerLat = location.m_lat;
    d->centerLon = geo::normalizeLongitude(location.m_lon);
    notifyView();
}

double MapDocument::scale() const { return d->scale; }

void MapDocument::setScale(double pixelsPerDegree)
{
    if (!finite(pixelsPerDegree) || pixelsPerDegree <= 0)
        failArgument(QStringLiteral("scale"));
    // Non-positive values fail, and others are clamped: 1e6 becomes 400000, and 0.1 becomes 0.5.
    d->scale = std::clamp(pixelsPerDegree, kMinScale, kMaxScale);
    notifyView();
}

void MapDocument::setView(double centerLat, double centerLon, double pixelsPerDegree)
{
    // The longitude is normalized before it is checked, so a value outside ±180 passes when
    // normalization brings it into range. Every check runs before any field is written, so a
    // failure leaves the view unchanged.
    checkLatLon(centerLat, geo::normalizeLongitude(centerLon));
    if (!finite(pixelsPerDegree) || pixelsPerDegree <= 0)
        failArgument(QStringLiteral("scale"));
    d->centerLat = centerLat;
    d->centerLon = geo::normalizeLongitude(centerLon);
    d->scale = std::clamp(pixelsPerDegree, kMinScale, kMaxScale);
    notifyView();
}

void MapDocument::zoomAt(double factor, QPointF anchor)
{
    if (!finite(factor) || factor <= 0)
        failArgument(QStringLiteral("zoom factor"));
    double lat = 0, lon = 0;
    // The anchor is turned into a place under the old scale, before the scale changes.
    const bool onGlobe = unproject(anchor, lat, lon);
    d->scale = std::clamp(d->scale * factor, kMinScale, kMaxScale);
    // Off the globe, only the scale changes and the centre stays where it was.
    if (onGlobe)
        anchorAt(lat, lon, anchor);  // keep the point under the anchor where it is
    else
        notifyView();
}

void MapDocument::anchorAt(double lat, double lon, QPointF p)
{
    if (!finite(lat) || !finite(lon) || !finite(p.x()) || !finite(p.y()))
        failArgument(QStringLiteral("point"));
    const double s = d->scale;
    // This inverts project's y formula. With height 480, scale 10 and p.y = 340, the centre goes
    // 14 degrees north of lat, leaving lat drawn at y 340.
    const double clat = std::clamp(lat + (p.y() - d->height / 2.0) / s, -90.0, 90.0);
    d->centerLat = clat;
    // The stretch is taken at the new centre latitude, which is what project will use next, so the
    // point lands exactly under p.
    d->centerLon = geo::normalizeLongitude(lon - (p.x() - d->width / 2.0) / (s * stretchFor(clat)));
    notifyView();
}

void MapDocument::panBy(double dx, double dy)
{
    const double s = d->scale;
    // dx and dy are in pixels. With scale 10, dy = 50 moves the centre 5 degrees north, clamped at
    // the poles; a positive dx moves the centre west.
    const double clat = std::clamp(d->centerLat + dy / s, -90.0, 90.0);
    d->centerLat = clat;
    d->centerLon = geo::normalizeLongitude(d->centerLon - dx / (s * stretchFor(clat)));
    notifyView();
}

QPointF MapDocument::project(double lat, double lon) const
{
    const double s = d->scale;
    // An equirectangular view: longitudes are stretched by the factor at the centre latitude, and
    // y grows downward.
    const double k = stretchFor(d->centerLat);
    return QPointF(d->width / 2.0 + geo::longitudeDelta(lon, d->centerLon) * s * k,
                   d->height / 2.0 - (lat - d->centerLat) * s);
}

bool MapDocument::unproject(QPointF p, double& lat, double& lon) const
{
    const double s = d->scale;
    const double k = stretchFor(d->centerLat);
    // With height 480, scale 10 and centre latitude 44, y = 0 gives 44 + 24 = 68. A point beyond a
    // pole answers false and leaves lat and lon unchanged.
    const double la = d->centerLat - (p.y() - d->height / 2.0) / s;
    if (!finite(la) || la < -90.0 || la > 90.0)
        return false;
    lat = la;
    lon = geo::normalizeLongitude(d->centerLon + (p.x() - d->width / 2.0) / (s * k));
    return true;
}

Location MapDocument::pointToLocation(QPointF p) const
{
    double lat = 0, lon = 0;
    // Off-map points raise kErrInvalidArgument instead of returning a sentinel.
    if (!unproject(p, lat, lon))
        fail(kErrInvalidArgument, QStringLiteral("The point is not on the map."));
    return location(lat, lon);
}

Location MapDocument::xyToLocation(int x, int y) const { return pointToLocation(QPointF(x, y)); }

QPointF MapDocument::locationToPoint(const Location& location) const
{
    if (location.isNull())
        failArgument(QStringLiteral("location"));
    return project(location.m_lat, location.m_lon);
}

static int roundToInt(double v)
{
    // Values beyond ±2e9 would overflow int after rounding, so they fail instead; a point at x 3e9
    // raises the error.
    if (v > 2e9 || v < -2e9)
        throw MapError(kErrInvalidArgument, QStringLiteral("The location is too far outside the window."));
    return static_cast<int>(std::lround(v));
}

int MapDocument::locationToX(const Location& location) const { return roundToInt(locationToPoint(location).x()); }
int MapDocument::locationToY(const Location& location) const { return roundToInt(locationToPoint(location).y()); }

Pushpin MapDocument::findPushpin(const QString& name) const
{
    // When several pins share the name, the smallest id wins. Id 0 from the name table means none,
    // and yields an empty handle.
    const quint64 id = d->byName.first(name);
    return id ? Pushpin(const_cast<MapDocument*>(this), id) : Pushpin();
}

Pushpin MapDocument::addPushpin(const Location& location, const QString& name)
{
    if (location.isNull())
        failArgument(QStringLiteral("location"));
    PinData p;
    // Pins and shapes draw from the same counter, so an id is unique across both maps; selection
    // relies on that together with the kind.
    p.id = d->nextId++;
    p.name = name;
    p.lat = location.m_lat;
    p.lon = location.m_lon;
    p.alt = location.m_alt;
    d->byName.add(name, p.id);
    const quint64 id = p.id;
    const double lat = p.lat, lon = p.lon;
    // The index keeps a reference to the node inside the pins map. std::map nodes do not move, so
    // the reference stays valid until the pin is erased.
    d->index.insert(d->pins.emplace(id, std::move(p)).first->second);
    d->hasDataSet = true;
    touchPin(lat, lon);
    return Pushpin(this, id);
}

int MapDocument::pushpinCount() const { return static_cast<int>(d->pins.size()); }

QList<Pushpin> MapDocument::pushpins() const
{
    QList<Pushpin> out;
    out.reserve(static_cast<qsizetype>(d->pins.size()));
    for (const auto& [id, pin] : d->pins)
        out.append(Pushpin(const_cast<MapDocument*>(this), id));
    return out;
}

Pushpin MapDocument::pushpinAt(QPointF p) const
{
    // the picture's square, placed as it is drawn
    const auto hit = [&](const PinData& pin) {
        // The symbol square is placed the way it is drawn: its top left is the projected point
        // minus the hot spot, grown by 1 pixel on each side.
        const QPointF topLeft = project(pin.lat, pin.lon) - symbolHotSpot(pin.symbol);
        return QRectF(topLeft, QSizeF(kSymbolSize, kSymbolSize)).adjusted(-1, -1, 1, 1).contains(p);
    };
    // the higher layer, then the latest
    quint64 top = 0;
    int topLayer = -1;
    const auto consider = [&](quint64 id, const PinData& pin) {
        // The hit test runs only for a pin that would beat the current best. A higher layer wins,
        // and within a layer the larger, later id wins.
        if ((pin.layer > topLayer || (pin.layer == topLayer && id > top)) && hit(pin)) {
            top = id;
            topLayer = pin.layer;
        }
    };
    double lat = 0, lon = 0;
    // Off the globe the index cannot be asked by place, so every pin is tested.
    if (!unproject(p, lat, lon)) {
        for (const auto& [id, pin] : d->pins)
            consider(id, pin);
    } else {
        // only the pushpins of the cells around the point
        const double reach = (kSymbolSize + 2.0) / d->scale;
        const double reachLon = std::min(360.0, reach / stretchFor(d->centerLat));
        for (const PinIndex::Entry& e : d->index.query(lat - reach, lat + reach, lon - reachLon, 2 * reachLon))
            consider(e.id, *e.pin);
    }
    return top ? Pushpin(const_cast<MapDocument*>(this), top) : Pushpin();
}

Shape MapDocument::addLine(const Location& from, const Location& to)
{
    if (from.isNull() || to.isNull())
        failArgument(QStringLiteral("location"));
    ShapeData s;
    s.id = d->nextId++;
    s.kind = kShapeLine;
    s.lat1 = from.m_lat;
    s.lon1 = from.m_lon;
    s.lat2 = to.m_lat;
    s.lon2 = to.m_lon;
    // The line records the map's unit at creation; its width and height stay 0.
    s.unit = d->unit;
    const quint64 id = s.id;
    d->shapes.emplace(id, s);
    touchShape();
    return Shape(this, id);
}

Shape MapDocument::addShape(int kind, const Location& centre, double width, double height)
{
    // Only the radius kind is accepted; lines come from addLine.
    if (kind != kShapeRadius)
        failArgument(QStringLiteral("shape type"));
    if (centre.isNull())
        failArgument(QStringLiteral("location"));
    if (!finite(width) || !finite(height) || width < 0 || height < 0)
        failArgument(QStringLiteral("shape size"));
    ShapeData s;
    s.id = d->nextId++;
    s.kind = kind;
    // The centre goes into both end points, so lat1 and lon1 hold the centre as shapeAt and the
    // file expect.
    s.lat1 = s.lat2 = centre.m_lat;
    s.lon1 = s.lon2 = centre.m_lon;
    s.width = width;
    s.height = height;
    s.unit = d->unit;
    const quint64 id = s.id;
    d->shapes.emplace(id, s);
    touchShape();
    return Shape(this, id);
}

int MapDocument::shapeCount() const { return static_cast<int>(d->shapes.size()); }

QList<Shape> MapDocument::shapes() const
{
    QList<Shape> out;
    for (const auto& [id, s] : d->shapes)
        out.append(Shape(const_cast<MapDocument*>(this), id));
    return out;
}

static double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // t is the projection of p onto the segment, clamped to the ends. A zero-length segment
    // measures to a. Example: a (0,0), b (10,0), p (15,3) gives t 1.5, clamped to 1, q (10,0), and
    // a distance of about 5.83.
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

Shape MapDocument::shapeAt(QPointF p) const
{
    // Newest first, in reverse id order, so the latest shape on top is found first.
    for (auto it = d->shapes.rbegin(); it != d->shapes.rend(); ++it) {
        const ShapeData& s = it->second;
        // The tolerance grows with line weight: weight 4 gives 6 pixels.
        const double tol = 4.0 + s.format.weight / 2.0;
        if (s.kind == kShapeLine) {
            if (segmentDistance(p, project(s.lat1, s.lon1), project(s.lat2, s.lon2)) <= tol)
                return Shape(const_cast<MapDocument*>(this), it->first);
        } else {
            // Half the width over the earth radius in the shape's unit gives the angular radius.
            // The point at bearing kPi/2 from the centre, projected, fixes the ring's radius in
            // pixels.
            const double angle = (s.width / 2.0) / geo::earthRadius(s.unit);
            double elat = 0, elon = 0;
            geo::destination(s.lat1, s.lon1, geo::kPi / 2, angle, elat, elon);
            const QPointF c = project(s.lat1, s.lon1);
            const double r = std::hypot(project(elat, elon).x() - c.x(), project(elat, elon).y() - c.y());
            // Only points near the ring hit; the inside of a circle does not.
            if (std::abs(std::hypot(p.x() - c.x(), p.y() - c.y()) - r) <= tol)
                return Shape(const_cast<MapDocument*>(this), it->first);
        }
    }
    return Shape();
}

int MapDocument::dataSetCount() const { return d->hasDataSet ? 1 : 0; }

DataSet MapDocument::dataSet(int index) const
{
    // There is at most one data set, with index 1.
    if (index != 1 || !d->hasDataSet)
        failArgument(QStringLiteral("data set index"));
    return DataSet(const_cast<MapDocument*>(this));
}

SelectionKind MapDocument::selectionKind() const { return d->selectedKind; }

Pushpin MapDocument::selectedPushpin() const
{
    // Selection ids are cleared when the selected item is removed through remove, so a returned
    // handle names the current item.
    if (d->selectedKind != SelectionKind::Pushpin)
        return Pushpin();
    return Pushpin(const_cast<MapDocument*>(this), d->selectedId);
}

Shape MapDocument::selectedShape() const
{
    if (d->selectedKind != SelectionKind::Shape)
        return Shape();
    return Shape(const_cast<MapDocument*>(this), d->selectedId);
}

void MapDocument::clearSelection()
{
    // Nothing selected means no revision and no signal. Clearing a selection does not mark the map
    // unsaved.
    if (d->selectedKind == SelectionKind::None)
        return;
    d->selectedKind = SelectionKind::None;
    d->selectedId = 0;
    ++d->revision;
    emit contentChanged();
}

void MapDocument::cutSelection()
{
    // Does nothing when nothing is selected; cut then removes the item, which clears the
    // selection.
    if (d->selectedKind == SelectionKind::Pushpin)
        selectedPushpin().cut();
    else if (d->selectedKind == SelectionKind::Shape)
        selectedShape().cut();
}

void MapDocument::copySelection()
{
    if (d->selectedKind == SelectionKind::Pushpin)
        selectedPushpin().copy();
    else if (d->selectedKind == SelectionKind::Shape)
        selectedShape().copy();
}

void MapDocument::deleteSelection()
{
    if (d->selectedKind == SelectionKind::Pushpin)
        selectedPushpin().remove();
    else if (d->selectedKind == SelectionKind::Shape)
        selectedShape().remove();
}

// Always false in this implementation.
bool MapDocument::hasCopySource() const { return false; }

void MapDocument::paste()
{
    QByteArray bytes;
    // The system clipboard is read only under a GUI application; otherwise the copy kept by
    // putOnClipboard is used.
    if (qGuiApp) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (mime && mime->hasFormat(QString::fromLatin1(kClipboardMime)))
            bytes = mime->data(QString::fromLatin1(kClipboardMime));
    } else {
        bytes = fallbackClipboard;
    }
    if (bytes.isEmpty())
        return;
    // Malformed JSON gives an empty object and so empty arrays, and paste returns at the empty
    // check. A non-object item becomes an empty object and fails readPin or readShape.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    std::vector<PinData> pins;
    std::vector<ShapeData> shapes;
    Reader r;
    // Every item is checked into temporary lists before any is added, so one bad item leaves the
    // map untouched.
    for (const QJsonValue& v : root.value("pushpins").toArray()) {
        PinData p;
        if (!readPin(r, v.toObject(), p))
            return;
        pins.push_back(p);
    }
    for (const QJsonValue& v : root.value("shapes").toArray()) {
        ShapeData s;
        if (!readShape(r, v.toObject(), s))
            return;
        shapes.push_back(s);
    }
    if (pins.empty() && shapes.empty())
        return;
    quint64 last = 0;
    SelectionKind lastKind = SelectionKind::None;
    // Pasted items get fresh ids. Shapes are added after pins, so the last item, which becomes the
    // selection, is a shape when any shape was pasted.
    for (PinData& p : pins) {
        p.id = d->nextId++;
        d->byName.add(p.name, p.id);
        last = p.id;
        lastKind = SelectionKind::Pushpin;
        d->index.insert(d->pins.emplace(p.id, p).first->second);
        d->hasDataSet = true;
    }
    for (ShapeData& s : shapes) {
        s.id = d->nextId++;
        last = s.id;
        lastKind = SelectionKind::Shape;
        d->shapes.emplace(s.id, s);
    }
    d->selectedId = last;
    d->selectedKind = lastKind;
    // A single touch covers the whole paste. No pin places are recorded, so the pin change list
    // gets no entry for the pasted pins.
    touch();
}

// The view size, ids, saved flag and selection are not written. Pins and shapes go out in id
// order, so a reload keeps their order.
QByteArray MapDocument::toJson() const
{
    QJsonObject root;
    root["format"] = QString::fromLatin1(kFormatName);
    root["version"] = kFormatVersion;
    root["region"] = d->region;
    root["style"] = d->style;
    root["labelFont"] = d->labelFont;
    root["unit"] = d->unit;
    root["dataSet"] = d->hasDataSet;
    QJsonObject view;
    view["lat"] = d->centerLat;
    view["lon"] = d->centerLon;
    view["scale"] = d->scale;
    root["view"] = view;
    QJsonArray pins;
    for (const auto& [id, p] : d->pins)
        pins.append(pinToJson(p));
    root["pushpins"] = pins;
    QJsonArray shapes;
    for (const auto& [id, s] : d->shapes)
        shapes.append(shapeToJson(s));
    root["shapes"] = shapes;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void MapDocument::saveAs(const QString& path)
{
    if (path.isEmpty())
        failArgument(QStringLiteral("file name"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(kErrFileAccess, QStringLiteral("Cannot write the map file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = toJson();
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(kErrFileAccess, QStringLiteral("Cannot write the map file %1: %2").arg(path, file.errorString()));
    // Marked saved only after a successful commit.
    d->saved = true;
}

std::unique_ptr<MapDocument> MapDocument::fromJson(const QByteArray& json, QObject* parent)
{
    // The file is first checked for its format name and version, then the header fields through
    // one Reader, then each item. Any failure throws kErrNotAMapFile, and the partly built
    // document is freed by its unique_ptr.
    const auto notOurs = [] { fail(kErrNotAMapFile, QStringLiteral("The file is not a map file.")); };
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        notOurs();
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != QLatin1String(kFormatName) ||
        root.value("version").toInt(-1) != kFormatVersion)
        notOurs();
    Reader r;
    const int region = r.integer(root, "region", 1, 2);
    const int style = r.integer(root, "style", 0, 4);
    const int font = r.integer(root, "labelFont", 0, 4);
    const int unit = r.integer(root, "unit", 0, 1);
    const bool hasDataSet = r.flag(root, "dataSet");
    const QJsonObject view = root.value("view").toObject();
    const double vlat = r.num(view, "lat", -90, 90);
    const double vlon = r.num(view, "lon", -180, 180);
    const double vscale = r.num(view, "scale", kMinScale, kMaxScale);
    if (!r.ok || !root.value("pushpins").isArray() || !root.value("shapes").isArray())
        notOurs();
    // The constructor sets region defaults that the file's values then overwrite. The view size
    // keeps MapData's 640 x 480 until setViewSize.
    auto m = std::make_unique<MapDocument>(region, parent);
    MapData& d = *m->d;
    d.style = style;
    d.labelFont = font;
    d.unit = unit;
    d.centerLat = vlat;
    d.centerLon = vlon;
    d.scale = vscale;
    for (const QJsonValue& v : root.value("pushpins").toArray()) {
        PinData p;
        if (!v.isObject() || !readPin(r, v.toObject(), p))
            notOurs();
        // Ids are renumbered from 1 in file order, pins first and then shapes.
        p.id = d.nextId++;
        d.byName.add(p.name, p.id);
        d.index.insert(d.pins.emplace(p.id, p).first->second);
    }
    for (const QJsonValue& v : root.value("shapes").toArray()) {
        ShapeData s;
        if (!v.isObject() || !readShape(r, v.toObject(), s))
            notOurs();
        s.id = d.nextId++;
        d.shapes.emplace(s.id, s);
    }
    // A file with pins always has a data set, even if its dataSet flag is false.
    d.hasDataSet = hasDataSet || !d.pins.empty();
    d.saved = true;
    return m;
}

std::unique_ptr<MapDocument> MapDocument::load(const QString& path, QObject* parent)
{
    // Only a regular file is read, without waiting and up to the limit: a FIFO
    // or a device behind the name never holds start-up up.
    kcommon::FileReadFailure failure = kcommon::FileReadFailure::None;
    // readRegularFile reports its result through failure rather than by throwing.
    const QByteArray bytes = readRegularFile(path, static_cast<quint64>(kMaxFileBytes), &failure);
    // A file over the size limit is reported as not a map file; other read failures become
    // kErrFileAccess with the reason text.
    if (failure == kcommon::FileReadFailure::TooLarge)
        fail(kErrNotAMapFile, QStringLiteral("The file is not a map file."));
    if (failure != kcommon::FileReadFailure::None)
        fail(kErrFileAccess, QStringLiteral("Cannot open the map file %1: %2")
                                 .arg(path, QString::fromUtf8(kcommon::FileReadFailureText(failure))));
    return fromJson(bytes, parent);
}

}  // namespace mapctl
