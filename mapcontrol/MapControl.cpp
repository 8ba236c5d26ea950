/*
 * Widget that holds one map document at a time and exposes a public API that acts on it. Its
 * layout has a canvas in the middle, four toolbars and a directions pane. Methods that need a
 * document go through map(), which throws MapError when none is open; toolbar actions are wrapped
 * so they run only with a document and stop that error. adopt is where a document is swapped in or
 * out: it connects the document's signals to the canvas and the scale bar, applies any distance
 * unit already chosen, and can keep the whole region fitted until the view is moved.
 */
#include "MapControl.h"

#include "Geo.h"
#include "MapCanvas.h"
#include "TileCache.h"
#include "MapData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace mapctl {

namespace {

// Every argument and availability check below reports failure by throwing MapError with a number
// and a text.
[[noreturn]] void fail(int number, const QString& text) { throw MapError(number, text); }

// Pointer numbers 5 and 15 both give the all-directions cursor. Any number not listed, such as 0,
// 1 or 4, gives the arrow.
Qt::CursorShape cursorFor(int pointer)
{
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    case 15: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// Message boxes take the application's name as their title, or "Map" when it has none.
QString boxTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Map") : name;
}

}  // namespace

MapControl::MapControl(QWidget* parent) : QWidget(parent)
{
    // Layout: the first three toolbars in a row across the top, then the canvas beside the hidden
    // directions pane, then the fourth toolbar along the bottom.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    outer->addLayout(top);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    outer->addLayout(middle, 1);

    m_canvas = new MapCanvas(this);
    middle->addWidget(m_canvas, 1);

    m_directions = new QWidget(this);
    m_directions->setObjectName(QStringLiteral("directionsPane"));
    auto* dirLayout = new QVBoxLayout(m_directions);
    auto* dirTitle = new QLabel(tr("<b>Directions</b>"), m_directions);
    auto* dirText = new QLabel(tr("Route planning is not available in this map."), m_directions);
    dirText->setWordWrap(true);
    dirLayout->addWidget(dirTitle);
    dirLayout->addWidget(dirText);
    dirLayout->addStretch(1);
    m_directions->setFixedWidth(180);
    m_directions->hide();
    middle->addWidget(m_directions);

    buildToolbars();
    for (int i = 0; i < 3; ++i)
        top->addWidget(m_toolbars[i]);
    top->addStretch(1);
    outer->addWidget(m_toolbars[3]);
    // The Drawing and Location and Scale toolbars start hidden; setToolbarVisible shows them.
    m_toolbars[2]->hide();
    m_toolbars[3]->hide();
    // Gives the canvas the cursor of the default pointer number from the start.
    setMousePointer(kPointerDefault);
}

MapControl::~MapControl() = default;

void MapControl::buildToolbars()
{
    const char* const names[] = {"Standard", "Navigation", "Drawing", "Location and Scale"};
    for (int i = 0; i < 4; ++i) {
        // The English name is passed through tr for the title but kept untranslated as the object
        // name.
        m_toolbars[i] = new QToolBar(tr(names[i]), this);
        m_toolbars[i]->setObjectName(QString::fromLatin1(names[i]));
        m_toolbars[i]->setIconSize(QSize(16, 16));
        m_toolbars[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // Wraps a handler so that it runs only while a document is open, and so that a MapError it
    // throws stops here instead of leaving the Qt slot.
    const auto guarded = [this](auto fn) {
        return [this, fn] {
            try {
                if (m_doc)
                    fn();
            } catch (const MapError&) {
            }
        };
    };
    QToolBar* standard = m_toolbars[0];
    standard->addAction(tr("Copy Map"), this, guarded([this] { copyMap(); }));
    standard->addAction(tr("Find..."), this, guarded([this] { showFindDialog(); }));
    // Not guarded: the pane can be toggled with no map open.
    standard->addAction(tr("Directions"), this,
                        [this] { setDirectionsPaneVisible(!directionsPaneVisible()); });

    QToolBar* nav = m_toolbars[1];
    nav->addAction(tr("+"), this, guarded([this] { zoomStep(2.0); }))->setToolTip(tr("Zoom In"));
    nav->addAction(tr("-"), this, guarded([this] { zoomStep(0.5); }))->setToolTip(tr("Zoom Out"));
    nav->addAction(QStringLiteral("\u25C0"), this, guarded([this] { panStep(0.33, 0); }))->setToolTip(tr("West"));
    nav->addAction(QStringLiteral("\u25B6"), this, guarded([this] { panStep(-0.33, 0); }))->setToolTip(tr("East"));
    nav->addAction(QStringLiteral("\u25B2"), this, guarded([this] { panStep(0, 0.33); }))->setToolTip(tr("North"));
    nav->addAction(QStringLiteral("\u25BC"), this, guarded([this] { panStep(0, -0.33); }))->setToolTip(tr("South"));
    nav->addAction(tr("Region"), this, guarded([this] {
        // A temporary document of the same region supplies that region's starting centre. The
        // scale comes from the region and the canvas height, as for a new map.
        MapDocument fresh(m_doc->region());
        m_doc->setView(fresh.center().latitude(), fresh.center().longitude(),
                       MapDocument::startScale(m_doc->region(), m_canvas->height()));
    }))->setToolTip(tr("Show the whole region"));

    QToolBar* drawing = m_toolbars[2];
    // setDrawTool checks action i when the tool's integer value equals i, so this order must
    // follow the enum's values.
    const std::pair<const char*, DrawTool> tools[] = {
        {"Select", DrawTool::Select}, {"Line", DrawTool::Line}, {"Circle", DrawTool::Circle}};
    for (int i = 0; i < 3; ++i) {
        const DrawTool tool = tools[i].second;
        m_toolActions[i] = drawing->addAction(tr(tools[i].first), this, [this, tool] { setDrawTool(tool); });
        m_toolActions[i]->setCheckable(true);
    }
    m_toolActions[0]->setChecked(true);
    m_toolActions[1]->setToolTip(tr("Drag on the map to draw a line"));
    m_toolActions[2]->setToolTip(tr("Drag from the centre to draw a circle"));
    drawing->addSeparator();
    drawing->addAction(tr("Delete"), this, guarded([this] { m_doc->deleteSelection(); }))
        ->setToolTip(tr("Delete the selected pushpin or shape"));
    drawing->addAction(tr("Clear Selection"), this, guarded([this] { m_doc->clearSelection(); }));

    m_scaleLabel = new QLabel(m_toolbars[3]);
    m_scaleLabel->setObjectName(QStringLiteral("scaleLabel"));
    m_toolbars[3]->addWidget(m_scaleLabel);
}

void MapControl::setDrawTool(DrawTool tool)
{
    // The actions are checkable but are not put in a group, so exclusive checking is done here.
    m_tool = tool;
    for (int i = 0; i < 3; ++i)
        m_toolActions[i]->setChecked(static_cast<int>(tool) == i);
}

void MapControl::pointerMovedTo(QPointF at, bool inside)
{
    m_pointerAt = at;
    m_pointerInside = inside;
    // The readout is refreshed only while the Location and Scale toolbar is shown.
    if (toolbarVisible(kToolbarLocationScale))
        updateScaleBar();
}

void MapControl::zoomStep(double factor)
{
    // Zooms about the canvas centre; map() throws when no document is open.
    map().zoomAt(factor, QPointF(m_canvas->width() / 2.0, m_canvas->height() / 2.0));
}

void MapControl::panStep(double fx, double fy)
{
    // The arguments are fractions of the canvas size, so the toolbar's 0.33 moves a third of a
    // width or height.
    map().panBy(fx * m_canvas->width(), fy * m_canvas->height());
}

void MapControl::updateScaleBar()
{
    if (!m_scaleLabel)
        return;
    if (!m_doc) {
        m_scaleLabel->clear();
        return;
    }
    const MapData& d = m_doc->data();
    const int unit = d.unit;
    // length of 100 pixels at the centre latitude
    const double perPixel = geo::degToRad(1.0) * geo::earthRadius(unit) / d.scale;
    // With d.scale in pixels per degree, radians per degree times the radius divided by the scale
    // gives the distance per pixel. Example in miles at 10 px per degree: 0.017453 × 3958.76 / 10
    // ≈ 6.91 mi per pixel, so 100 px spans about 690.9 mi.
    const double span = 100.0 * perPixel;
    // The bar length is the largest of 1, 2 or 5 times a power of ten that does not exceed the
    // span. Continuing the example, 690.9 gives magnitude 100 and nice 500, shown as round(500 /
    // 6.91) = 72 px = 500 mi.
    const double magnitude = std::pow(10.0, std::floor(std::log10(span)));
    double nice = magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude <= span)
            nice = m * magnitude;
    QString text = tr("Scale: %1 px = %2 %3   Centre: %4, %5")
                       .arg(std::lround(nice / perPixel))
                       .arg(nice)
                       .arg(unit == kUnitMiles ? tr("mi") : tr("km"))
                       .arg(d.centerLat, 0, 'f', 4)
                       .arg(d.centerLon, 0, 'f', 4);
    double lat = 0, lon = 0;
    // The pointer's position is added only while the pointer is over the canvas and on the globe.
    if (m_pointerInside && m_doc->unproject(m_pointerAt, lat, lon))
        text += tr("   Pointer: %1, %2").arg(lat, 0, 'f', 5).arg(lon, 0, 'f', 5);
    m_scaleLabel->setText(text);
}

MapDocument* MapControl::activeMap() const { return m_doc.get(); }

// Every call that needs a document goes through here; with none it throws kErrNoActiveMap.
MapDocument& MapControl::map() const
{
    if (!m_doc)
        fail(kErrNoActiveMap, QStringLiteral("There is no active map."));
    return *m_doc;
}

void MapControl::adopt(std::unique_ptr<MapDocument> doc, bool fitRegion)
{
    // Moving into the unique_ptr destroys the previous document, and its signal connections go
    // with it.
    m_doc = std::move(doc);
    m_fitPending = false;
    if (m_doc) {
        // A unit chosen while no map was open (m_unit >= 0) carries over to each new document.
        if (m_unit >= 0)
            m_doc->setDistanceUnit(m_unit);
        // When set, each later resize refits the whole region until the view is changed some other
        // way; canvasResized applies it at once.
        m_fitPending = fitRegion;
        canvasResized();
        connect(m_doc.get(), &MapDocument::contentChanged, m_canvas, &MapCanvas::contentChanged);
        connect(m_doc.get(), &MapDocument::viewChanged, m_canvas, qOverload<>(&QWidget::update));
        connect(m_doc.get(), &MapDocument::viewChanged, this, &MapControl::updateScaleBar);
        // View changes caused by canvasResized itself (m_resizing set) keep the fit pending; any
        // other view change ends it.
        connect(m_doc.get(), &MapDocument::viewChanged, this, [this] {
            if (!m_resizing)
                m_fitPending = false;
        });
    }
    // Drops what the renderer kept from the previous document before repainting.
    m_canvas->renderer().invalidate();
    m_canvas->update();
    updateScaleBar();
    emit activeMapChanged();
}

void MapControl::canvasResized()
{
    if (!m_doc)
        return;
    const QSize size = m_canvas->size();
    // Set so that viewChanged signals raised by setScale and setViewSize below do not cancel the
    // pending fit.
    m_resizing = true;
    if (m_fitPending) {
        // until the view is moved, a new map shows its whole region in a window of any height
        m_doc->setScale(MapDocument::startScale(m_doc->region(), size.height()));
    }
    m_doc->setViewSize(size.width(), size.height());
    m_resizing = false;
}

void MapControl::newMap(int region)
{
    if (region != kRegionNorthAmerica && region != kRegionEurope)
        fail(kErrInvalidArgument, QStringLiteral("Invalid argument: region"));
    adopt(std::make_unique<MapDocument>(region), true);
}

void MapControl::openMap(const QString& path)
{
    if (path.isEmpty())
        fail(kErrInvalidArgument, QStringLiteral("Invalid argument: file name"));
    std::unique_ptr<MapDocument> doc = MapDocument::load(path);  // fails before anything changes
    adopt(std::move(doc), false);
}

void MapControl::saveMap(const QString& path) { map().saveAs(path); }

// Closing adopts no document, and the canvas then paints "No map".
void MapControl::closeMap() { adopt(nullptr, false); }

int MapControl::region() const { return map().region(); }

int MapControl::distanceUnit() const
{
    if (m_doc)
        return m_doc->distanceUnit();
    // -1 means no unit was chosen, so miles is the default.
    return m_unit >= 0 ? m_unit : kUnitMiles;
}

void MapControl::setDistanceUnit(int unit)
{
    // Any value other than miles means kilometres. The choice is also kept for documents opened
    // later.
    m_unit = unit == kUnitMiles ? kUnitMiles : kUnitKilometres;
    if (m_doc) {
        m_doc->setDistanceUnit(m_unit);
        updateScaleBar();
    }
}

bool MapControl::toolbarVisible(int index) const
{
    // Indexes run from 1 to 4 and map to m_toolbars[0..3].
    if (index < 1 || index > 4)
        fail(kErrInvalidArgument, QStringLiteral("Invalid argument: toolbar index"));
    // Uses isHidden rather than isVisible, so the answer reflects the setting even while the
    // control itself is not shown.
    return !m_toolbars[index - 1]->isHidden();
}

void MapControl::setToolbarVisible(int index, bool visible)
{
    if (index < 1 || index > 4)
        fail(kErrInvalidArgument, QStringLiteral("Invalid argument: toolbar index"));
    m_toolbars[index - 1]->setVisible(visible);
    if (index == kToolbarLocationScale)
        updateScaleBar();
}

bool MapControl::directionsPaneVisible() const { return !m_directions->isHidden(); }
void MapControl::setDirectionsPaneVisible(bool visible) { m_directions->setVisible(visible); }

int MapControl::mousePointer() const { return m_pointer; }

void MapControl::setMousePointer(int pointer)
{
    // Pointer numbers 0 to 15 are accepted; cursorFor gives the arrow for those it does not list.
    if (pointer < 0 || pointer > 15)
        fail(kErrInvalidArgument, QStringLiteral("Invalid argument: mouse pointer"));
    m_pointer = pointer;
    m_canvas->setCursor(cursorFor(pointer));
}

void MapControl::printOut(int copies, int orientation, QPrinter* printer)
{
    // Called first, so a missing map is reported before a bad copy count.
    MapDocument& doc = map();
    if (copies < 1 || copies > 999)
        fail(kErrInvalidArgument, QStringLiteral("Invalid argument: copies"));
    std::unique_ptr<QPrinter> own;
    // Without a printer from the caller, a high-resolution default printer is made and owned here.
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    if (!printer->isValid())
        fail(kErrNotAvailable, QStringLiteral("No printer is available."));
    printer->setCopyCount(copies);
    // Orientation 1 is landscape; any other value is portrait.
    printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(printer))
        fail(kErrNotAvailable, QStringLiteral("The printer cannot be used."));
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // At least 1×1, so the fit below never divides by zero.
    const QSize view(std::max(doc.width(), 1), std::max(doc.height(), 1));
    // A uniform scale that fits the view's pixels onto the page. An 800×600 view on a 4800×7000
    // page gives min(6, 11.67) = 6.
    const double k = std::min(page.width() / view.width(), page.height() / view.height());
    painter.scale(k, k);
    MapRenderer renderer;
    // A separate renderer at pixel ratio k (at least 1) draws at the printer's detail and leaves
    // the canvas's renderer as it was.
    renderer.render(doc, painter, std::max(1.0, k), view);
    painter.end();
}

QImage MapControl::renderImage(QSize size) const
{
    MapRenderer renderer;
    // Uses its own renderer, so making an image does not disturb what the canvas's renderer keeps.
    return renderer.renderImage(map(), size);
}

void MapControl::copyMap()
{
    // At least 32×32, the canvas's minimum size, even when the canvas is smaller.
    const QImage img = renderImage(m_canvas->size().expandedTo(QSize(32, 32)));
    QGuiApplication::clipboard()->setImage(img);
}

// Only checks that a map is open; map() throws when none is.
void MapControl::copyDirections() { map(); }

void MapControl::paste() { map().paste(); }

QWidget* MapControl::canvas() const { return m_canvas; }

QString MapControl::tileUrlTemplate() const { return TileCache::instance().urlTemplate(); }

bool MapControl::setTileUrlTemplate(const QString& urlTemplate)
{
    // A rejected template changes nothing. An accepted one drops what the renderer kept, so tiles
    // from the new source are drawn.
    if (!TileCache::instance().setUrlTemplate(urlTemplate))
        return false;
    m_canvas->renderer().invalidate();
    m_canvas->update();
    return true;
}

QString MapControl::defaultTileUrlTemplate() { return TileCache::defaultUrlTemplate(); }

void MapControl::showUnavailable(const QString& what)
{
    // Throws first when no map is open, so the box appears only when a map is open.
    map();
    QMessageBox::information(this, boxTitle(), tr("The %1 is not available in this map.").arg(what));
}

void MapControl::showDataMappingWizard() { showUnavailable(tr("Data Mapping Wizard")); }
void MapControl::showImportDataWizard() { showUnavailable(tr("Import Data Wizard")); }
void MapControl::showImportTerritoriesWizard() { showUnavailable(tr("Import Territories Wizard")); }
void MapControl::showLinkDataWizard() { showUnavailable(tr("Link Data Wizard")); }
void MapControl::showLinkTerritoriesWizard() { showUnavailable(tr("Link Territories Wizard")); }

void MapControl::showFindDialog()
{
    MapDocument& doc = map();
    QDialog dlg(this);
    dlg.setWindowTitle(tr("Find"));
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(tr("Pushpin name, or latitude, longitude:"), &dlg));
    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("findText"));
    layout->addWidget(edit);
    auto* list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("findResults"));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    layout->addWidget(buttons);
    // Keeps a live list of pin names that contain the trimmed text in any case, at most 200 of
    // them.
    connect(edit, &QLineEdit::textChanged, &dlg, [&doc, list](const QString& text) {
        list->clear();
        if (text.trimmed().isEmpty())
            return;
        int shown = 0;
        for (const auto& [id, pin] : doc.data().pins) {
            if (pin.name.contains(text.trimmed(), Qt::CaseInsensitive)) {
                list->addItem(pin.name);
                if (++shown >= 200)
                    break;
            }
        }
    });
    // Double-clicking a result puts its name in the box and closes the dialog as accepted.
    connect(list, &QListWidget::itemDoubleClicked, &dlg, [edit, &dlg](QListWidgetItem* item) {
        edit->setText(item->text());
        dlg.accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString text = edit->text();
    // A selected result takes precedence over the typed text.
    if (list->currentItem())
        text = list->currentItem()->text();
    if (!findAndShow(text)) {
        QMessageBox box(QMessageBox::Information, boxTitle(), tr("Nothing was found for \"%1\".").arg(text),
                        QMessageBox::Ok, this);
        // Plain text, so the searched text is shown as typed and is not read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

bool MapControl::findAndShow(const QString& text)
{
    MapDocument& doc = map();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Matches two numbers separated by a comma, a semicolon or spaces. For example, "51.5, -0.12"
    // gives latitude 51.5 and longitude -0.12; "51.5;-0.12" and "51.5 -0.12" match too.
    static const QRegularExpression coords(
        QStringLiteral("^\\s*([-+]?\\d+(?:\\.\\d*)?)\\s*[,; ]\\s*([-+]?\\d+(?:\\.\\d*)?)\\s*$"));
    const QRegularExpressionMatch m = coords.match(t);
    if (m.hasMatch()) {
        const double lat = m.captured(1).toDouble();
        const double lon = m.captured(2).toDouble();
        // Numbers out of range fall through to the name search.
        if (lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) {
            doc.goTo(doc.location(lat, lon));
            return true;
        }
    }
    // findPushpin is tried with the text first. Failing that, the first pin in the pins' iteration
    // order whose name contains the text, in any case, is looked up by its own name.
    Pushpin pin = doc.findPushpin(t);
    if (!pin) {
        for (const auto& [id, p] : doc.data().pins) {
            if (p.name.compare(t, Qt::CaseInsensitive) == 0 || p.name.contains(t, Qt::CaseInsensitive)) {
                pin = doc.findPushpin(p.name);
                break;
            }
        }
    }
    if (!pin)
        return false;
    // The view moves to the pin, and then the pin is selected.
    pin.location().goTo();
    pin.select();
    return true;
}

}  // namespace mapctl
