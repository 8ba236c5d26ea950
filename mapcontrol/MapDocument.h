#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "MapError.h"

namespace mapctl {

class MapDocument;
struct MapData;

enum : int { kRegionNorthAmerica = 1, kRegionEurope = 2 };
enum : int { kUnitMiles = 0, kUnitKilometres = 1 };
enum : int { kStyleRoad = 0, kStyleRoadData = 1, kStyleData = 2, kStyleTerrain = 3, kStylePolitical = 4 };
enum : int { kShapeLine = 1000, kShapeRadius = 1009 };
enum : int { kDefaultSymbol = 1, kMaxSymbol = 255 };
// Drawing layers of pushpins: a higher layer is drawn over a lower one and
// gets room for its name label first; within a layer the latest is on top.
enum : int { kLayerBelow = 0, kLayerNormal = 1, kLayerTop = 2 };
// Line colour meaning "the map's default colour".
inline constexpr int kDefaultLineColor = -1;

// A point on the earth (degrees, north and east positive), made by a map.
class Location {
public:
    Location() = default;
    bool isNull() const { return !m_valid; }
    double latitude() const;
    double longitude() const;
    double altitude() const;
    // Centres the map that made it on this location.
    void goTo() const;

private:
    friend class MapDocument;
    friend class Pushpin;
    QPointer<MapDocument> m_doc;
    double m_lat = 0, m_lon = 0, m_alt = 0;
    bool m_valid = false;
};

// A handle to a pushpin of a map. A null handle stands for "none"; a handle
// whose pushpin was deleted (or whose map is gone) fails on every use.
class Pushpin {
public:
    Pushpin() = default;
    bool isNull() const { return m_id == 0; }
    explicit operator bool() const { return m_id != 0; }
    bool isAlive() const;
    quint64 id() const { return m_id; }
    MapDocument* map() const { return m_doc; }

    QString name() const;
    void setName(const QString& name);
    Location location() const;
    void setLocation(const Location& location);
    QString note() const;
    void setNote(const QString& note);
    int symbol() const;
    void setSymbol(int symbol);      // 0 .. kMaxSymbol
    int nameLabel() const;           // 0 hidden, 1 shown
    void setNameLabel(int state);
    int layer() const;               // kLayerBelow .. kLayerTop
    void setLayer(int layer);

    void select();
    void cut();
    void copy();
    void remove();                   // deletes the pushpin from its map

    bool operator==(const Pushpin& o) const { return m_doc == o.m_doc && m_id == o.m_id; }

private:
    friend class MapDocument;
    friend class Recordset;
    Pushpin(MapDocument* doc, quint64 id) : m_doc(doc), m_id(id) {}
    QPointer<MapDocument> m_doc;
    quint64 m_id = 0;
};

// A line format of a shape.
struct LineFormat {
    int color = kDefaultLineColor;   // RGB number as 0x00BBGGRR (255 is red), or the default
    bool visible = true;
    int weight = 2;
    bool beginArrow = false;
    bool endArrow = false;
};

// A handle to a shape of a map: a line or a radius circle.
class Shape {
public:
    Shape() = default;
    bool isNull() const { return m_id == 0; }
    explicit operator bool() const { return m_id != 0; }
    bool isAlive() const;
    quint64 id() const { return m_id; }

    int type() const;                // kShapeLine or kShapeRadius
    Location from() const;           // line start, or the circle's centre
    Location to() const;             // line end, or the circle's centre
    double width() const;            // circle width in the map's distance unit, 0 for a line
    double height() const;

    LineFormat lineFormat() const;
    void setLineColor(int rgb);
    void setLineVisible(bool visible);
    void setLineWeight(int weight);  // 0 .. 64
    void setBeginArrow(bool on);
    void setEndArrow(bool on);

    void select();
    void cut();
    void copy();
    void remove();

    bool operator==(const Shape& o) const { return m_doc == o.m_doc && m_id == o.m_id; }

private:
    friend class MapDocument;
    Shape(MapDocument* doc, quint64 id) : m_doc(doc), m_id(id) {}
    QPointer<MapDocument> m_doc;
    quint64 m_id = 0;
};

// The records of a data set as they were when queried. Records whose pushpin
// has since been deleted are passed over by moveFirst and moveNext.
class Recordset {
public:
    Recordset() = default;
    void moveFirst();
    void moveNext();
    bool eof() const;
    Pushpin pushpin() const;         // fails at the end or when the record's pushpin is gone

private:
    friend class DataSet;
    void skipDeleted();
    QPointer<MapDocument> m_doc;
    std::shared_ptr<const std::vector<quint64>> m_ids;
    size_t m_pos = 0;
};

// The map's data set that holds every pushpin added to the map.
class DataSet {
public:
    DataSet() = default;
    bool isNull() const { return !m_doc; }
    QString name() const;
    int recordCount() const;
    Recordset queryAllRecords() const;

private:
    friend class MapDocument;
    explicit DataSet(MapDocument* doc) : m_doc(doc) {}
    QPointer<MapDocument> m_doc;
};

enum class SelectionKind { None, Pushpin, Shape };

// One map: its pushpins, shapes, data set, look and view. Usable without a window.
class MapDocument : public QObject {
    Q_OBJECT
public:
    explicit MapDocument(int region = kRegionNorthAmerica, QObject* parent = nullptr);
    ~MapDocument() override;

    // Document state
    int region() const;
    bool saved() const;
    void setSaved(bool saved);
    bool startupMap() const;
    void setStartupMap(bool on);
    int style() const;
    void setStyle(int style);        // 0 .. 4
    int labelFont() const;
    void setLabelFont(int font);     // 0 largest .. 4 smallest
    int distanceUnit() const;
    void setDistanceUnit(int unit);  // 0 miles, else kilometres

    // Locations and distances
    Location location(double latitude, double longitude, double altitude = 0) const;
    double distance(const Location& a, const Location& b) const;

    // View: window size, centre and scale (pixels per degree of latitude)
    int width() const;
    int height() const;
    void setViewSize(int width, int height);
    Location center() const;
    void goTo(const Location& location);
    double scale() const;
    void setScale(double pixelsPerDegree);
    void zoomAt(double factor, QPointF anchor);
    void panBy(double dx, double dy);
    // Moves the view so that the point (lat, lon) lies at window point p.
    void anchorAt(double lat, double lon, QPointF p);
    void setView(double centerLat, double centerLon, double pixelsPerDegree);
    // Scale of a region's start view in a window of that height.
    static double startScale(int region, int height);

    // Window coordinates (pixels of the map's drawing area). Points outside
    // the view are not clipped.
    Location xyToLocation(int x, int y) const;           // fails off the globe
    Location pointToLocation(QPointF p) const;
    int locationToX(const Location& location) const;
    int locationToY(const Location& location) const;
    QPointF locationToPoint(const Location& location) const;
    QPointF project(double lat, double lon) const;
    bool unproject(QPointF p, double& lat, double& lon) const;

    // Pushpins
    Pushpin findPushpin(const QString& name) const;      // null when absent
    Pushpin addPushpin(const Location& location, const QString& name);
    int pushpinCount() const;
    QList<Pushpin> pushpins() const;                     // in the order added
    Pushpin pushpinAt(QPointF p) const;                  // topmost near the point, or null

    // Shapes
    Shape addLine(const Location& from, const Location& to);
    Shape addShape(int kind, const Location& centre, double width, double height);
    int shapeCount() const;
    QList<Shape> shapes() const;
    Shape shapeAt(QPointF p) const;

    // Data sets: none until the first pushpin is added
    int dataSetCount() const;
    DataSet dataSet(int index) const;                    // 1-based

    // Selection and the map's own clipboard entries
    SelectionKind selectionKind() const;
    Pushpin selectedPushpin() const;
    Shape selectedShape() const;
    void clearSelection();
    void cutSelection();
    void copySelection();
    void deleteSelection();
    bool hasCopySource() const;                          // never: the map has no copy source of its own
    void paste();                                        // pastes pushpins and shapes copied from a map

    // Files (our own JSON format). Saving writes atomically.
    void saveAs(const QString& path);
    QByteArray toJson() const;
    // Reads a map file; fails without touching anything when it is not ours.
    static std::unique_ptr<MapDocument> load(const QString& path, QObject* parent = nullptr);
    static std::unique_ptr<MapDocument> fromJson(const QByteArray& json, QObject* parent = nullptr);

    // Internal data (for drawing); not part of the operations.
    const MapData& data() const { return *d; }

signals:
    void contentChanged();   // pushpins, shapes, look or selection changed
    void viewChanged();      // centre, scale or size changed

private:
    friend class Location;
    friend class Pushpin;
    friend class Shape;
    friend class Recordset;
    friend class DataSet;
    void touch();
    // A change of one pushpin drawn at (lat, lon), and when it moved, at (oldLat, oldLon) before.
    void touchPin(double lat, double lon);
    void touchPin(double lat, double lon, double oldLat, double oldLon);
    // A change no frame shows (a note): the map is unsaved, the frame stays.
    void touchUndrawn();
    // A change of shapes only: pushpins stay where they were placed.
    void touchShape();
    void notifyView();
    std::unique_ptr<MapData> d;
};

}  // namespace mapctl
