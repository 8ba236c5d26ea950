/*
 * Draws the program's icon with QPainter and builds the modal about box, which shows that icon
 * beside the title and the version number.
 */
#include "frmAbout.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "core/WindowPlacement.h"

QIcon KestrovaIcon() {
  QIcon icon;
  // Each size is painted in a 64-unit space scaled by size/64. At 16 the scale is 0.25, so the
  // 56-unit circle becomes 14 pixels.
  for (int size : {16, 32, 48, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 64.0;
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x63, 0xB5));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    // Radio waves around a mast.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: this arc starts at 30° and spans 120°.
    p.drawArc(QRectF(18, 14, 28, 28), 30 * 16, 120 * 16);
    p.drawArc(QRectF(10, 6, 44, 44), 35 * 16, 110 * 16);
    p.drawLine(QPointF(32, 28), QPointF(32, 52));
    p.drawLine(QPointF(24, 52), QPointF(40, 52));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 28), 3, 3);
    }
    icon.addPixmap(pm);
  }
  return icon;
}

QString frmAbout::VersionText() {
  return QStringLiteral("%1.%2.%3")
      .arg(KESTROVA_VERSION_MAJOR)
      .arg(KESTROVA_VERSION_MINOR)
      .arg(KESTROVA_VERSION_PATCH);
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("About Kestrova"));
  setModal(true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(18, 18, 18, 14);
  grid->setHorizontalSpacing(16);
  picIcon = new QLabel;
  picIcon->setPixmap(KestrovaIcon().pixmap(48, 48));
  picIcon->setAlignment(Qt::AlignTop);
  lblTitle = new QLabel;
  QFont big = lblTitle->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  lblTitle->setFont(big);
  lblVersion = new QLabel;
  cmdOK = new QPushButton(QStringLiteral("OK"));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  grid->addWidget(picIcon, 0, 0, 2, 1);
  grid->addWidget(lblTitle, 0, 1);
  grid->addWidget(lblVersion, 1, 1);
  grid->addWidget(cmdOK, 2, 1, Qt::AlignRight);
  setWindowIcon(KestrovaIcon());
  // The labels get their text before the minimum width and the size hint are measured, so the
  // final resize fits the title and the version.
  Form_Load();
  setMinimumWidth(CaptionWidth(this));
  grid->setColumnStretch(1, 1);
  resize(sizeHint().expandedTo(minimumSize()));
}

void frmAbout::Form_Load() {
  lblVersion->setText(VersionText());
  lblTitle->setText(QStringLiteral("Kestrova"));
}

void frmAbout::cmdOK_Click() { accept(); }
