#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <memory>

#include "MapDocument.h"
#include "MapError.h"

class QPrinter;
class QToolBar;
class QLabel;
class QAction;

namespace mapctl {

class MapCanvas;

// Mouse pointer values of the control.
enum : int { kPointerDefault = 0, kPointerCross = 2, kPointerHourglass = 11 };
// Toolbar indices.
enum : int { kToolbarStandard = 1, kToolbarNavigation = 2, kToolbarDrawing = 3, kToolbarLocationScale = 4 };

// The map control: holds at most one active map and draws it. Every operation
// that needs a map fails with MapError (kErrNoActiveMap) while there is none.
class MapControl : public QWidget {
    Q_OBJECT
public:
    explicit MapControl(QWidget* parent = nullptr);
    ~MapControl() override;

    // The active map, or nullptr when the control holds none.
    MapDocument* activeMap() const;
    // The active map; fails when there is none.
    MapDocument& map() const;

    void newMap(int region);                 // 1 North America, 2 Europe
    void openMap(const QString& path);       // a foreign file fails and keeps the current map
    void saveMap(const QString& path);       // saves the active map there
    void closeMap();                         // leaves the control without a map
    int region() const;                      // region of the active map

    int distanceUnit() const;                // 0 miles, else kilometres
    void setDistanceUnit(int unit);

    bool toolbarVisible(int index) const;    // 1 .. 4
    void setToolbarVisible(int index, bool visible);
    bool directionsPaneVisible() const;
    void setDirectionsPaneVisible(bool visible);

    int mousePointer() const;                // 0 default, 2 cross-hair, 11 hourglass, ...
    void setMousePointer(int pointer);

    // Operations of the active map that need the window.
    // Prints the current view; orientation 1 is landscape. With no printer
    // given, prints on the default printer.
    void printOut(int copies, int orientation, QPrinter* printer = nullptr);
    void copyMap();                          // the current view to the clipboard as an image
    void copyDirections();                   // there are no route directions: copies nothing
    void paste();
    void showFindDialog();                   // finds pushpins by name, goes to typed coordinates
    // What the find dialog does with its text: centres on typed "lat, lon" or
    // on the pushpin of that name (exact first, then ignoring case or by part).
    bool findAndShow(const QString& text);
    void showDataMappingWizard();
    void showImportDataWizard();
    void showImportTerritoriesWizard();
    void showLinkDataWizard();
    void showLinkTerritoriesWizard();

    // Address template of the raster tile server for the road and terrain
    // styles at street level ("{z}", "{x}" and "{y}" stand for the tile);
    // by default the OpenStreetMap standard tiles. Tiles are kept in the
    // user's cache folder. setTileUrlTemplate takes only http and https
    // addresses with all three fields and answers whether it took it.
    QString tileUrlTemplate() const;
    bool setTileUrlTemplate(const QString& urlTemplate);
    static QString defaultTileUrlTemplate();

    // The current view drawn into an image of the given size.
    QImage renderImage(QSize size) const;
    // The drawing area; window x, y of the events and of the map are its pixels.
    QWidget* canvas() const;

    // Tool of the drawing toolbar used by the next drag on the map.
    enum class DrawTool { Select, Line, Circle };
    DrawTool drawTool() const { return m_tool; }
    void setDrawTool(DrawTool tool);

signals:
    // Pointer moved over the map: buttons held (1 left, 2 right, 4 middle),
    // shift state (1 shift, 2 control, 4 alt) and window x, y.
    void mouseMoved(int button, int shift, int x, int y);
    // A button was released over the map.
    void mouseReleased(int button, int shift, int x, int y);
    // The active map was replaced (new, open or close).
    void activeMapChanged();

private:
    friend class MapCanvas;
    void adopt(std::unique_ptr<MapDocument> doc, bool fitRegion);
    void canvasResized();
    void pointerMovedTo(QPointF at, bool inside);
    void buildToolbars();
    void updateScaleBar();
    void showUnavailable(const QString& what);
    void zoomStep(double factor);
    void panStep(double dx, double dy);

    std::unique_ptr<MapDocument> m_doc;
    MapCanvas* m_canvas = nullptr;
    std::array<QToolBar*, 4> m_toolbars{};
    QWidget* m_directions = nullptr;
    QLabel* m_scaleLabel = nullptr;
    int m_pointer = kPointerDefault;
    int m_unit = -1;  // -1: by region
    bool m_fitPending = false;  // the view is still a new map's start view
    bool m_resizing = false;
    QPointF m_pointerAt;
    bool m_pointerInside = false;
    DrawTool m_tool = DrawTool::Select;
    std::array<QAction*, 3> m_toolActions{};
};

}  // namespace mapctl
