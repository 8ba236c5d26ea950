#pragma once

#include <QFont>
#include <QHash>
#include <QImage>

#include <cstdint>
#include <vector>

#include "LabelCache.h"
#include "PinLayout.h"
#include "PinPlacement.h"
#include "PlaceLabels.h"
#include "TileCache.h"
#include "ViewGeom.h"

class QPainter;

namespace mapctl {

class MapDocument;
class TileCache;

// Draws a map document at its view. Keeps the drawn basemap between frames
// while the view and the style stay the same. Crowded pushpins are thinned
// out (PinPlacement), and their placement is kept between frames.
class MapRenderer {
public:
    // Draws the view of the document into an area of the given size (the
    // document's window size when empty), centred as the document's view.
    void render(const MapDocument& doc, QPainter& painter, qreal devicePixelRatio = 1.0, QSize size = QSize());
    QImage renderImage(const MapDocument& doc, QSize size);
    // Draws everything anew in the next frame.
    void invalidate()
    {
        m_baseKey = 0;
        m_placement.reset();
        invalidateFrame();
    }
    // Composes the next frame anew over the kept basemap (its content changed, the view did not).
    // Without it, a frame is kept while only pushpins out of its reach change.
    void invalidateFrame() { m_frameValid = false; }
    // When false, a finer basemap not yet read is read in the background and
    // a coarser one is drawn meanwhile (for the window); when true (pictures,
    // printing) the frame waits for it.
    void setWaitForData(bool wait) { m_waitForData = wait; }
    // While on (the operator drags the map), a frame drawn with a margin
    // round the view is moved with the view instead of drawing anew, as long
    // as the view stays inside it; changes of the content show once it is off.
    void setPanning(bool on);
    bool panning() const { return m_panning; }
    // Raster tiles for the road and terrain styles at street level: by
    // default the program's tile cache, read from disk only; with fetching
    // on (the window) missing tiles are fetched in the background.
    void setTileCache(TileCache* cache) { m_tiles = cache; invalidate(); }
    void setFetchTiles(bool on) { m_fetchTiles = on; }
    // Whether the last drawn basemap showed raster tiles (with their credit).
    bool tilesShown() const { return m_tilesShown; }
    // Ids of the pushpins whose symbols and labels the last frame drew, in
    // drawing order (bottom first).
    const std::vector<quint64>& drawnPins() const { return m_placement.drawnPins(); }
    const std::vector<quint64>& labelledPins() const { return m_placement.labelledPins(); }
    // Pushpins in and around the view that the last composed frame placed or
    // tested against the symbols drawn over them; the others were left aside
    // or kept as the frame before placed them.
    int visitedPins() const { return m_placement.visitedPins(); }
    // Whether the last composed frame kept the pushpin placement of the one before.
    bool keptPlacement() const { return m_placement.keptLast(); }
    // For comparison: every pushpin of the map is looked at in each frame.
    void setFullScan(bool on)
    {
        m_fullScan = on;
        m_placement.reset();
        invalidateFrame();
    }
    // How many frames were composed anew; the others showed a kept frame.
    int composedFrames() const { return m_composed; }
    // Pushpins whose symbols and labels the last drawn frame showed.
    int drawnSymbols() const { return m_placement.drawnSymbols(); }
    int drawnLabels() const { return m_placement.drawnLabels(); }
    // Names of places the last drawn frame showed (none over tiles).
    const PlaceLabels& placeLabels() const { return m_places; }
    // The credit line and the notice shown in the map's lower corners.
    QString credits() const;
    QString notice() const;

private:
    struct FrameView {
        double lat = 0, lon = 0, scale = 0, stretch = 1;
        QSize size;
        int margin = 0;
        qreal dpr = 1;
        int style = -1;
        quint64 revision = 0;
        std::uint64_t baseKey = 0;
        int basemapGeneration = -1;
        int tileGeneration = -1;
        quint64 doc = 0;  // serial of the map
        ViewGeom geom{};  // of the frame with its margin
    };
    // Whether every change since the frame was a pushpin's beyond its reach;
    // the frame then stays as it is.
    bool changesOutOfReach(const MapData& d);
    const QImage& base(const MapDocument& doc, QSize size, qreal dpr);
    static int tileZoomFor(int style, const ViewGeom& g);
    bool drawTiles(QPainter& p, const ViewGeom& g, int zoom);
    void drawAttribution(QPainter& p, QSize size) const;
    void compose(const MapDocument& doc, QSize size, qreal dpr, int margin);
    bool drawMovedFrame(const MapDocument& doc, QPainter& p, QSize size, qreal dpr);
    // Paints the pushpins' symbols and labels placed for a frame (m_pins).
    void paintPins(QPainter& p, const MapData& d, qreal dpr);
    PinPlacement m_placement;
    bool m_fullScan = false;
    QImage m_base;
    std::uint64_t m_baseKey = 0;
    bool m_waitForData = true;
    bool m_panning = false;
    QImage m_frame;  // basemap, shapes and pushpins of a view, with its margin
    FrameView m_frameView;
    bool m_frameValid = false;
    TileCache* m_tiles = &TileCache::instance();
    bool m_fetchTiles = false;
    bool m_tilesShown = false;
    PinLayout m_pins;
    int m_composed = 0;
    PlaceLabels m_places;
};

}  // namespace mapctl
