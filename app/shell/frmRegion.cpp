/*
 * Builds the modal region dialog: a grid of flag buttons whose 36x24 flags are painted in code,
 * each tied to a key from ButtonKeys. Clicking a button maps its key through RegionOfKey into
 * selectedRegion and accepts the dialog, so the caller reads the region after the dialog returns.
 * Form_Load runs once the buttons exist and resets the answer to 1, which stays if the dialog
 * closes without a click.
 */
#include "frmRegion.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum class Stripes { Horizontal, Vertical };

// Splits the rect into bands, one per colour, sized by the matching weight; with no weights every
// band gets weight 1. The weights, when given, must number at least as many as the colours, since
// w[i] is read for each colour. Integer ends keep the bands touching and the last one ending at
// the edge: Canada's {1, 2, 1} over a width of 36 gives bands 0–9, 9–27 and 27–36.
void PaintStripes(QPainter& p, const QRect& r, Stripes dir, std::initializer_list<QColor> colours,
                  std::initializer_list<int> weights = {}) {
  QList<int> w(weights);
  if (w.isEmpty()) w = QList<int>(int(colours.size()), 1);
  int total = 0;
  for (int x : w) total += x;
  int at = 0, i = 0;
  for (const QColor& c : colours) {
    const int len = dir == Stripes::Horizontal ? r.height() : r.width();
    const int from = at * len / total, to = (at + w[i]) * len / total;
    QRect band = dir == Stripes::Horizontal ? QRect(r.left(), r.top() + from, r.width(), to - from)
                                            : QRect(r.left() + from, r.top(), to - from, r.height());
    p.fillRect(band, c);
    at += w[i++];
  }
}

// A nordic cross moves the upright bar to 3/8 of the width: for 36 pixels cx is 108/8 = 13, so a
// bar 4 thick spans x 11 to 15.
void PaintCross(QPainter& p, const QRect& r, const QColor& c, int thick, bool nordic) {
  const int cx = nordic ? r.left() + r.width() * 3 / 8 : r.center().x();
  p.fillRect(QRect(cx - thick / 2, r.top(), thick, r.height()), c);
  p.fillRect(QRect(r.left(), r.center().y() - thick / 2, r.width(), thick), c);
}

QPixmap Flag(const QString& key) {
  QPixmap pm(36, 24);
  pm.fill(Qt::white);
  QPainter p(&pm);
  const QRect r = pm.rect();
  const QColor red(0xD0, 0x10, 0x20), blue(0x00, 0x32, 0x8C), white(Qt::white),
      gold(0xFF, 0xCC, 0x00), green(0x00, 0x8C, 0x45), black(Qt::black);
  if (key == "US") {
    QList<QColor> stripes;
    // Even stripes are red and odd ones white, 13 in all.
    for (int i = 0; i < 13; ++i) stripes << (i % 2 ? white : QColor(0xB2, 0x22, 0x34));
    // 24/13 rounds down to 1, so each stripe is drawn 2 high from i*24/13; this leaves no gaps,
    // and the last stripe, at y 22, reaches the bottom.
    for (int i = 0; i < 13; ++i) p.fillRect(QRect(0, i * 24 / 13, 36, 24 / 13 + 1), stripes[i]);
    p.fillRect(QRect(0, 0, 16, 13), QColor(0x3C, 0x3B, 0x6E));
  } else if (key == "Canada") {
    PaintStripes(p, r, Stripes::Vertical, {red, white, red}, {1, 2, 1});
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(red);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(18, 5), QPoint(22, 13), QPoint(19, 13), QPoint(19, 19),
                            QPoint(17, 19), QPoint(17, 13), QPoint(14, 13)}));
  } else if (key == "France") {
    PaintStripes(p, r, Stripes::Vertical, {blue, white, red});
  } else if (key == "Germany") {
    PaintStripes(p, r, Stripes::Horizontal, {black, red, gold});
  } else if (key == "Italy") {
    PaintStripes(p, r, Stripes::Vertical, {green, white, red});
  } else if (key == "UK") {
    p.fillRect(r, QColor(0x01, 0x21, 0x69));
    // Paint order matters: white diagonals, then thinner red ones over them, then the white cross
    // and the red cross on top.
    p.setPen(QPen(white, 5));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    p.setPen(QPen(red, 2));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    PaintCross(p, r, white, 8, false);
    PaintCross(p, r, red, 4, false);
  } else if (key == "Austria") {
    PaintStripes(p, r, Stripes::Horizontal, {red, white, red});
  } else if (key == "Belgium") {
    PaintStripes(p, r, Stripes::Vertical, {black, gold, red});
  } else if (key == "Denmark") {
    p.fillRect(r, red);
    PaintCross(p, r, white, 4, true);
  } else if (key == "Netherlands") {
    PaintStripes(p, r, Stripes::Horizontal, {red, white, blue});
  } else if (key == "Spain") {
    PaintStripes(p, r, Stripes::Horizontal, {red, gold, red}, {1, 2, 1});
  } else if (key == "Switzerland") {
    p.fillRect(r, red);
    p.fillRect(QRect(16, 5, 4, 14), white);
    p.fillRect(QRect(11, 10, 14, 4), white);
  }
  // Every flag, and the plain white pixmap for an unknown key, gets a grey outline; the rect is
  // shrunk by one so the outline stays inside the 36x24 pixmap.
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  return pm;
}

// Only "US" and "UK" get longer captions; other keys show as they are.
QString ButtonCaption(const QString& key) {
  if (key == "US") return QStringLiteral("United States");
  if (key == "UK") return QStringLiteral("United Kingdom");
  return key;
}

}  // namespace

// The list is built once; its order sets each button's place in the grid.
const QStringList& frmRegion::ButtonKeys() {
  static const QStringList keys = {"US",      "Canada",  "France",  "Germany",
                                   "Italy",   "UK",      "Austria", "Belgium",
                                   "Denmark", "Netherlands", "Spain", "Switzerland"};
  return keys;
}

// US and Canada give 1 and the other listed keys 2; a key not in the list also gives 1.
qint32 frmRegion::RegionOfKey(const QString& key) {
  if (key == "US" || key == "Canada") return 1;
  return ButtonKeys().contains(key) ? 2 : 1;
}

frmRegion::frmRegion(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Region"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  lblRegion = new QLabel(QStringLiteral(
      "Please select your map region. Kestrova draws its own map of the region you "
      "choose. You can change the region setting inside Kestrova as well."));
  lblRegion->setWordWrap(true);
  layout->addWidget(lblRegion);
  auto* grid = new QGridLayout;
  int i = 0;
  for (const QString& key : ButtonKeys()) {
    auto* button = new QToolButton;
    button->setObjectName(key);
    button->setText(ButtonCaption(key));
    button->setIcon(QIcon(Flag(key)));
    button->setIconSize(QSize(36, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // At least 96 pixels wide, or the caption's width plus 20 when that is larger.
    button->setMinimumWidth(std::max(96, button->fontMetrics().horizontalAdvance(button->text()) + 20));
    // The key is captured by value, so each button reports its own key.
    connect(button, &QToolButton::clicked, this, [this, key] { tbRegion_ButtonClick(key); });
    tbRegionButtons.insert(key, button);
    // Six buttons per row, so the 12 keys fill two rows.
    grid->addWidget(button, i / 6, i % 6);
    ++i;
  }
  layout->addLayout(grid);
  Form_Load();
}

void frmRegion::Form_Load() { selectedRegion = 1; }

void frmRegion::tbRegion_ButtonClick(const QString& key) {
  selectedRegion = RegionOfKey(key);
  accept();
}
