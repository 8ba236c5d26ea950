#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QPainter;

namespace mapctl {

// Land and country borders from Natural Earth TopoJSON files, in degrees
// (x = longitude, y = latitude), decoded once per level of detail and kept.
// Lives on the GUI thread; finer levels can be read in the background.
class Basemap : public QObject {
    Q_OBJECT
public:
    enum Level { Coarse = 0, Medium = 1, Fine = 2 };

    struct Piece {
        QPainterPath path;   // closed rings, odd-even filled
        QRectF bounds;
        int colorIndex = 0;  // political colouring of a country
    };
    struct Layer {
        bool loaded = false;
        QVector<Piece> land;        // land areas cut into tiles
        QVector<Piece> coast;       // coast lines in short runs
        QVector<Piece> countries;   // country areas cut into tiles, coloured
        QVector<Piece> borders;     // land borders (arcs shared by two countries) in short runs
        QVector<Piece> lakes;       // lake areas (ShoreData.h), odd-even filled
        QVector<Piece> lakeShores;  // lake shore lines
        QVector<Piece> rivers;      // river lines
        QVector<Piece> provinces;   // state and province boundaries
        QRectF bounds;              // of all land; longitudes may pass +-180
    };

    static Basemap& instance();

    // Folder holding the data files, or empty when none was found.
    QString dataFolder() const;
    // Points the map at another folder (tests); clears what was loaded.
    void setDataFolder(const QString& folder);
    bool available() const;

    // The layer for a level, loading it on first use; an empty layer when the files are missing.
    const Layer& layer(Level level);
    // The layer for a level when it is loaded; otherwise starts reading it in
    // the background (layerReady follows) and gives the finest loaded coarser
    // layer (the coarsest is read at once).
    const Layer& layerOrCoarser(Level level);
    // Changes whenever a layer is loaded or the folder changes.
    int generation() const { return m_generation; }
    // The level that suits a scale in pixels per degree.
    static Level levelFor(double pixelsPerDegree);

signals:
    void layerReady();

private:
    Basemap();
    static void loadLayer(const QString& folder, Level level, Layer& out, const std::atomic<bool>* cancel = nullptr);
    static void stopReaders();
    void startReading(Level level);
    std::vector<std::thread> m_readers;
    std::atomic<bool> m_cancel{false};
    QString m_folder;
    Layer m_layers[3];
    bool m_loading[3] = {false, false, false};
    int m_generation = 0;
};

// Decodes a TopoJSON text: returns false when it is not valid TopoJSON with the named object.
// Each polygon ring is added to `rings` (longitude, latitude); each polygon's geometry index to `owner`.
struct TopoPolygons {
    QVector<QVector<QPointF>> rings;  // outer and inner rings
    QVector<int> ringGeometry;        // polygon index of each ring
    QVector<int> ringOwner;           // geometry (feature) index of each ring
    int geometryCount = 0;
    QVector<int> geometryColor;       // colour index 0..5 per feature, neighbours differ where possible
    QVector<QString> geometryIds;
    QVector<QVector<QPointF>> sharedArcs;  // arcs used by two different geometries
};
bool decodeTopoJson(const QByteArray& json, const QString& objectName, TopoPolygons& out);

}  // namespace mapctl
