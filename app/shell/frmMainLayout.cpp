// The main window's panes, splitter and geometry in twips.
#include "frmMain.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QToolBar>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>
#include <functional>

#include "messaging/MessageListWidget.h"
#include "shell/Shutdown.h"
#include "CaughtFailure.h"

namespace {

// Layout constants, twips.
constexpr double kPaneGap = 40;        // tree's right edge to the right pane
// With the frame counted in the outer width, this margin is what the right pane stops short of.
// For example, an outer width of 12000 with the split at 2000 gives a view from 2040 that is 12000
// - (2000 + 40 + 100) = 9860 wide.
constexpr double kRightMargin = 100;   // right pane's right edge to the window's outer edge
// The dragged bar stays at least this far from both the left edge and the outer right edge.
constexpr double kMinSplit = 500;      // drag limits from either side
// Enforced twice: by the widget's minimum width set in BuildPanes and Form_Resize, and by
// Form_Resize widening an outer geometry that falls below it.
constexpr double kMinWidth = 3000;     // narrowest window
// The grip is wider than kPaneGap, so it overlaps the right pane by 20 twips; it is raised after
// every layout to stay on top there.
constexpr double kGripWidth = 60;      // the grab strip
// A first run's window: this share of the available screen's width and height.
constexpr double kFirstRunShare = 0.8;

}  // namespace

// ---------------------------------------------------------------- splitter grip

SplitterGrip::SplitterGrip(frmMain* form, QWidget* parent) : QWidget(parent), form_(form) {
  setCursor(Qt::SplitHCursor);
  // No background is painted, so the panes under the strip show through it.
  setAttribute(Qt::WA_NoSystemBackground);
}

// Every press starts a drag, whichever button is pressed.
void SplitterGrip::mousePressEvent(QMouseEvent*) { form_->imgSplitter_MouseDown(); }

void SplitterGrip::mouseMoveEvent(QMouseEvent* e) {
  // The modifiers are packed as bits: 1 for Shift, 2 for Control and 4 for Alt. Positions are sent
  // in twips relative to the grip's own left edge, which MouseMove adds to the split position.
  int shift = 0;
  if (e->modifiers() & Qt::ShiftModifier) shift |= 1;
  if (e->modifiers() & Qt::ControlModifier) shift |= 2;
  if (e->modifiers() & Qt::AltModifier) shift |= 4;
  form_->imgSplitter_MouseMove(int(e->buttons()), shift, PixelsToTwips(int(e->position().x())),
                               PixelsToTwips(int(e->position().y())));
}

void SplitterGrip::mouseReleaseEvent(QMouseEvent*) { form_->imgSplitter_MouseUp(); }

// Creates every pane as a child of clientArea but places none of them. Placement waits for
// SizeControls, which the clientArea resize filter installed at the end triggers.
void frmMain::BuildPanes() {
  sbStatusBar = new StatusBarPanels(clientArea);
  sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));

  tvStationList = new StationTreeView(clientArea);
  tvStationList->setObjectName(QStringLiteral("tvStationList"));
  lists.SetMessageBoxes(new StationTreeView(clientArea));
  lists.tvMessageBoxes()->setObjectName(QStringLiteral("tvMessageBoxes"));

  mpCtrl = new mapctl::MapControl(clientArea);
  mpCtrl->setObjectName(QStringLiteral("mpCtrl"));

  // Column widths are given in twips and converted to pixels per header section. Each list is
  // single-select with clickable headers.
  auto list = [this](const char* name, const QList<std::pair<const char*, int>>& columns) {
    auto* lv = new MessageListWidget(clientArea);
    lv->setObjectName(QLatin1String(name));
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setAllColumnsShowFocus(true);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (const auto& c : columns) headers << QLatin1String(c.first);
    lv->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i)
      lv->header()->resizeSection(i, TwipsToPixels(columns[i].second));
    lv->header()->setSectionsClickable(true);
    return lv;
  };
  lists.SetMessageList(list("lvMessageList", {{"From", 1400}, {"To", 1400}, {"Via", 1800},
                                              {"Received", 2400}, {"Message", 4200}, {"ID", 1100}}));
  lists.SetSentList(list("lvSentList", {{"To", 1440}, {"From", 1440}, {"Via", 2000}, {"Sent", 2400},
                                        {"Message", 3600}, {"ID", 1100}}));
  webCtrl = new QWebEngineView(clientArea);
  webCtrl->setObjectName(QStringLiteral("webCtrl"));

  imgSplitter = new SplitterGrip(this, clientArea);
  imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
  // The grey bar that follows the mouse during a drag; hidden except between MouseDown and
  // MouseUp.
  picSplitter = new QWidget(clientArea);
  picSplitter->setObjectName(QStringLiteral("picSplitter"));
  picSplitter->setAutoFillBackground(true);
  QPalette pal = picSplitter->palette();
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  picSplitter->setPalette(pal);
  picSplitter->hide();

  // Design-time state: station tree and map shown, the rest hidden.
  lists.tvMessageBoxes()->hide();
  lists.lvMessageList()->hide();
  lists.lvSentList()->hide();
  webCtrl->hide();
  // Raising the grip last keeps it above the map and lists, which were created before it.
  imgSplitter->raise();
  setMinimumWidth(TwipsToPixels(kMinWidth));
  // The filter is installed only after every pane exists, because SizeControls touches all of
  // them.
  clientArea->installEventFilter(this);
}

// ---------------------------------------------------------------- geometry

double frmMain::OuterTwips(int which, int clientPixels, int outerPixels) const {
  // While the client area still has the pixel size recorded when this value was set, the stored
  // twips come back exactly. For example, asking for width 12000 and getting a client width of 780
  // means 12000 is returned as long as the width stays 780. After a resize, the frame geometry
  // converted to twips is returned instead.
  const AskedTwips& asked = askedOuter_[which];
  return asked.set && asked.pixels == clientPixels ? asked.twips : PixelsToTwips(outerPixels);
}

namespace {

// Runs `done` on the window's moves, resizes and paints until it returns true
// (or for the first few hundred of them).
class OneShotFilter : public QObject {
 public:
  // Parented to the window, so it goes away with the window even if it never finishes.
  OneShotFilter(QWidget* window, std::function<bool()> done)
      : QObject(window), done_(std::move(done)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (finished_ || (t != QEvent::Move && t != QEvent::Resize && t != QEvent::Paint &&
                      t != QEvent::WindowActivate))
      return false;
    // It stops once done_ succeeds or after 300 counted events, then deletes itself later rather
    // than inside its own event handler.
    if (done_() || ++calls_ > 300) {
      finished_ = true;
      deleteLater();
    }
    // It only watches and never swallows the event.
    return false;
  }

 private:
  std::function<bool()> done_;
  bool finished_ = false;
  int calls_ = 0;
};

}  // namespace

// What is stored is the window as it is, maximised or not, its frame included.
double frmMain::OuterLeftTwips() const { return OuterTwips(0, geometry().x(), frameGeometry().x()); }
double frmMain::OuterTopTwips() const { return OuterTwips(1, geometry().y(), frameGeometry().y()); }
double frmMain::OuterWidthTwips() const { return OuterTwips(2, geometry().width(), frameGeometry().width()); }
double frmMain::OuterHeightTwips() const {
  return OuterTwips(3, geometry().height(), frameGeometry().height());
}

QMargins frmMain::FrameMargins() {
  // Creating the native window early lets frameMargins be asked before the window is shown; the
  // margins are null until the platform reports a frame.
  if (!windowHandle()) create();
  return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

void frmMain::SetOuterGeometryTwips(double left, double top, double width, double height) {
  // Stored values may be anything: the window stays on the available screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect a = screen->availableVirtualGeometry();
    // A non-finite value falls back to lo, and when hi is below lo the range collapses to lo. So a
    // width wider than the screen is clamped first, then the left edge is kept so the right edge
    // stays on screen.
    auto fit = [](double v, double lo, double hi) {
      return std::isfinite(v) ? std::clamp(v, lo, std::max(lo, hi)) : lo;
    };
    width = fit(width, 0, PixelsToTwips(a.width()));
    height = fit(height, 0, PixelsToTwips(a.height()));
    left = fit(left, PixelsToTwips(a.left()), PixelsToTwips(a.x() + a.width()) - width);
    top = fit(top, PixelsToTwips(a.top()), PixelsToTwips(a.y() + a.height()) - height);
  }
  // The frame is often unknown until the window is shown: the client geometry
  // set here is what marks these values as still in force.
  const QMargins m = FrameMargins();
  // The client rectangle is the outer one less the frame, never below 1 pixel in either size. With
  // null margins it equals the outer rectangle.
  const QRect client(TwipsToPixels(left) + m.left(), TwipsToPixels(top) + m.top(),
                     std::max(1, TwipsToPixels(width) - m.left() - m.right()),
                     std::max(1, TwipsToPixels(height) - m.top() - m.bottom()));
  const double twips[4] = {left, top, width, height};
  const int pixels[4] = {client.x(), client.y(), client.width(), client.height()};
  // Records both the asked twips and the pixels they produced, for OuterTwips to recognise later.
  for (int i = 0; i < 4; ++i) askedOuter_[i] = {twips[i], pixels[i], true};
  setGeometry(client);
  // With the frame still unknown, the first move or resize after it is known
  // places the window again so that its frame, title bar included, stands
  // where it was asked to (the platform took the frame's size and place for
  // the client area's).
  if (m.isNull() && !isVisible()) {
    const double asked[4] = {left, top, width, height};
    new OneShotFilter(this, [this, asked] {
      // Returning false keeps the filter waiting until the window is shown and its frame is known.
      if (!isVisible() || FrameMargins().isNull()) return false;
      const QRect want(TwipsToPixels(asked[0]), TwipsToPixels(asked[1]), TwipsToPixels(asked[2]),
                       TwipsToPixels(asked[3]));
      // A maximised or full-screen window is left alone. The nested call now sees known margins,
      // so it does not arm another filter.
      if (frameGeometry() != want && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        SetOuterGeometryTwips(asked[0], asked[1], asked[2], asked[3]);
      return true;
    });
  }
}

void frmMain::RestoreOuterGeometryTwips(double left, double top, double width, double height) {
  // A window that filled the screen (maximised, as stored) comes back
  // maximised over the first run's place.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect saved(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
  // The screen under the saved rectangle's centre is preferred over the primary one.
  if (const QScreen* at = QGuiApplication::screenAt(saved.center())) screen = at;
  if (screen && std::isfinite(width) && std::isfinite(height)) {
    const QRect a = screen->availableGeometry();
    // This is the fill test. On an available area of 1920×1040, a saved 1910×1030 passes the
    // 1904×1024 threshold and comes back maximised.
    if (saved.width() >= a.width() - kFillSlack && saved.height() >= a.height() - kFillSlack) {
      SetFirstRunGeometry();
      // Minimised is cleared and other state bits are kept, so the window opens maximised rather
      // than iconified.
      setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
      return;
    }
  }
  // A non-filling or non-finite geometry goes through the clamping path.
  SetOuterGeometryTwips(left, top, width, height);
}

void frmMain::SetFirstRunGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  // For example, an available width of 28800 twips gives a width of 23040, and the left edge is
  // placed (28800 - 23040) / 2 = 2880 twips in from the screen's left.
  const double width = std::round(PixelsToTwips(a.width()) * kFirstRunShare);
  const double height = std::round(PixelsToTwips(a.height()) * kFirstRunShare);
  SetOuterGeometryTwips(std::round(PixelsToTwips(a.x()) + (PixelsToTwips(a.width()) - width) / 2),
                        std::round(PixelsToTwips(a.y()) + (PixelsToTwips(a.height()) - height) / 2),
                        width, height);
}

// Both edges are converted rather than the width, so panes sharing an edge in twips meet at the
// same pixel. A negative span becomes 0.
void frmMain::Place(QWidget* w, double left, double top, double width, double height) {
  const int x = TwipsToPixels(left), y = TwipsToPixels(top);
  const int r = TwipsToPixels(left + width), b = TwipsToPixels(top + height);
  w->setGeometry(x, y, std::max(0, r - x), std::max(0, b - y));
}

// Uses pixels and size hints, at full client width, whether or not the bars are visible.
void frmMain::AlignBars() {
  const int w = clientArea->width(), h = clientArea->height();
  const int tbh = tbToolBar->sizeHint().height();
  tbToolBar->setGeometry(0, 0, w, tbh);
  const int sbh = sbStatusBar->sizeHint().height();
  sbStatusBar->setGeometry(0, h - sbh, w, sbh);
}

void frmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  Form_Resize();
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
  // The bars and panes follow the client area: it is resized with the window
  // (before the window's own resize handler runs) and also without it (the
  // menu bar wrapping to a second line).
  if (watched == clientArea && e->type() == QEvent::Resize) {
    AlignBars();
    // SizeControls takes its split by reference, so the current split is passed as a copy.
    double x = splitLeft_;
    SizeControls(x);
  }
  return QMainWindow::eventFilter(watched, e);
}

void frmMain::closeEvent(QCloseEvent* e) {
  // Shutdown decides; an ignored event leaves the window open.
  if (Unload->CloseRequested())
    QMainWindow::closeEvent(e);
  else
    e->ignore();
}

// Keeps the minimum width; the panes were laid out when the client area
// took the new size.
void frmMain::Form_Resize() {
  // Errors are logged rather than let out of the resize event.
  try {
    const QMargins m = FrameMargins();
    // Qt's minimum width applies to the client area, so the frame is taken off the twips minimum.
    setMinimumWidth(std::max(1, TwipsToPixels(kMinWidth) - m.left() - m.right()));
    // The widening resize re-enters Form_Resize, which then finds the width at kMinWidth and
    // stops.
    if (OuterWidthTwips() < kMinWidth && !isMinimized() && !isMaximized())
      SetOuterGeometryTwips(OuterLeftTwips(), OuterTopTwips(), kMinWidth, OuterHeightTwips());
  } catch (...) {
    kcommon::LogCaughtFailure("keeping the window's minimum width");
  }
}

void frmMain::SizeControls(double& x) {
  const double outerWidth = OuterWidthTwips();
  const bool tbShown = !tbToolBar->isHidden();
  const bool sbShown = !sbStatusBar->isHidden();
  const double tbHeight = PixelsToTwips(tbToolBar->height());
  const double sbHeight = PixelsToTwips(sbStatusBar->height());
  const double treeLeft = 0;

  // The split is stored even when the tree is hidden, so showing the tree again restores it.
  splitLeft_ = x;
  double viewLeft, viewWidth;
  // With the tree shown, the right pane starts kPaneGap past the split.
  if (bShowTreeView) {
    viewLeft = x + kPaneGap;
    viewWidth = outerWidth - (x + kPaneGap + kRightMargin);
  } else {
    lists.tvMessageBoxes()->hide();
    tvStationList->hide();
    imgSplitter->hide();
    viewLeft = treeLeft;
    viewWidth = outerWidth - kRightMargin;
    // With the tree hidden, the views span from 0. The place they would take with the tree is
    // remembered for ToggleTreeView to restore.
    iRightPaneLeft = int(std::lround(x + kPaneGap));
    iRightPaneWidth = int(std::lround(outerWidth - (x + kPaneGap + kRightMargin)));
  }
  // The panes fill the client height between the visible bars.
  const double top = tbShown ? tbHeight : 0;
  double height = PixelsToTwips(clientArea->height());
  if (sbShown) height -= sbHeight;
  if (tbShown) height -= tbHeight;

  // Both trees get the same rectangle, and only one of them is shown at a time. The four views
  // below likewise share one rectangle.
  Place(tvStationList, treeLeft, top, x, height);
  Place(lists.tvMessageBoxes(), treeLeft, top, x, height);
  for (QWidget* view : {static_cast<QWidget*>(mpCtrl), static_cast<QWidget*>(lists.lvMessageList()),
                        static_cast<QWidget*>(lists.lvSentList()), static_cast<QWidget*>(webCtrl)})
    Place(view, viewLeft, top, viewWidth, height);
  // The grip starts at the split, so a drag's X relative to the grip is an offset from splitLeft_.
  Place(imgSplitter, x, top, kGripWidth, height);
  imgSplitter->raise();
}

void frmMain::imgSplitter_MouseDown() {
  const QRect grip = imgSplitter->geometry();
  const int half = grip.width() / 2;
  // The bar is half the grip's width and 20 twips shorter than the grip.
  picSplitter->setGeometry(grip.left(), grip.top(), half,
                           std::max(0, grip.height() - TwipsToPixels(20)));
  barLeft_ = splitLeft_;
  picSplitter->show();
  picSplitter->raise();
  bMoving = true;
}

void frmMain::imgSplitter_MouseMove(int, int, double X, double) {
  if (!bMoving) return;
  const double outerWidth = OuterWidthTwips();
  // For example, with the split at 2000 and X = 300, the bar goes to 2300. In an outer width of
  // 6000, a p of 5700 is held at 5500.
  const double p = splitLeft_ + X;
  if (p < kMinSplit)
    barLeft_ = kMinSplit;
  else if (p > outerWidth - kMinSplit)
    barLeft_ = outerWidth - kMinSplit;
  else
    barLeft_ = p;
  // Only the grey bar moves here; the panes are relaid out on MouseUp.
  picSplitter->move(TwipsToPixels(barLeft_), picSplitter->y());
}

void frmMain::imgSplitter_MouseUp() {
  // Commits the bar's last position as the new split.
  double x = barLeft_;
  SizeControls(x);
  picSplitter->hide();
  bMoving = false;
}

// ---------------------------------------------------------------- views

void frmMain::SetViewChecks() {
  mnuViewMap->setChecked(!mpCtrl->isHidden());
  // Messages counts as checked when either the received list or the sent list is showing.
  mnuViewMessages->setChecked(!lists.lvMessageList()->isHidden() ||
                              !lists.lvSentList()->isHidden());
}

void frmMain::ToggleTreeView() {
  bShowTreeView = !bShowTreeView;
  mnuTreeView->setChecked(bShowTreeView);
  QList<QWidget*> views = {mpCtrl, lists.lvMessageList(), lists.lvSentList(), webCtrl};
  if (bShowTreeView) {
    // The tree that comes back matches the pane: message boxes beside a list, the station tree
    // otherwise.
    const bool listShown = !lists.lvMessageList()->isHidden() || !lists.lvSentList()->isHidden();
    lists.tvMessageBoxes()->setVisible(listShown);
    tvStationList->setVisible(!listShown);
    imgSplitter->show();
    imgSplitter->raise();
    for (QWidget* v : views)
      Place(v, iRightPaneLeft, PixelsToTwips(v->y()), iRightPaneWidth, PixelsToTwips(v->height()));
    ToolbarButton(QStringLiteral("ViewLeft"))->setToolTip(QStringLiteral("Hide TreeView"));
  } else {
    lists.tvMessageBoxes()->hide();
    tvStationList->hide();
    imgSplitter->hide();
    // The right pane's place is remembered before the views are widened over the tree's space.
    iRightPaneLeft = int(std::lround(PixelsToTwips(mpCtrl->x())));
    iRightPaneWidth = int(std::lround(PixelsToTwips(mpCtrl->width())));
    for (QWidget* v : views)
      Place(v, 0, PixelsToTwips(v->y()), OuterWidthTwips() - kRightMargin,
            PixelsToTwips(v->height()));
    ToolbarButton(QStringLiteral("ViewLeft"))->setToolTip(QStringLiteral("Show TreeView"));
  }
}

void frmMain::ShowMapView() {
  if (bShowTreeView) {
    lists.tvMessageBoxes()->hide();
    tvStationList->show();
  }
  mpCtrl->show();
  lists.lvMessageList()->hide();
  lists.lvSentList()->hide();
  webCtrl->hide();
  imgSplitter->raise();
  SetViewChecks();
}

void frmMain::ShowMessageView() {
  // Status panel 4 is emptied on every switch to messages.
  sbStatusBar->SetPanelText(4, QString());
  if (bShowTreeView) {
    lists.tvMessageBoxes()->show();
    tvStationList->hide();
  }
  // The sent list is shown when the current message-box node has the key "Sent"; every other node
  // shows received messages.
  const bool sent =
      StationTreeView::Key(lists.tvMessageBoxes()->currentItem()) == QLatin1String("Sent");
  lists.lvSentList()->setVisible(sent);
  lists.lvMessageList()->setVisible(!sent);
  mpCtrl->hide();
  webCtrl->hide();
  imgSplitter->raise();
  SetViewChecks();
}

void frmMain::ShowWebView() {
  mpCtrl->hide();
  lists.lvMessageList()->hide();
  lists.lvSentList()->hide();
  webCtrl->show();
  imgSplitter->raise();
  SetViewChecks();
}

void frmMain::mnuViewStatusBar_Click() {
  // The check is flipped here by hand, then the layout is redone because the panes' height depends
  // on whether the bar is shown.
  mnuViewStatusBar->setChecked(!mnuViewStatusBar->isChecked());
  sbStatusBar->setVisible(mnuViewStatusBar->isChecked());
  double x = splitLeft_;
  SizeControls(x);
}

void frmMain::mnuViewToolbar_Click() {
  // As with the status bar, the toolbar's visibility changes the panes' top and height.
  mnuViewToolbar->setChecked(!mnuViewToolbar->isChecked());
  tbToolBar->setVisible(mnuViewToolbar->isChecked());
  double x = splitLeft_;
  SizeControls(x);
}
