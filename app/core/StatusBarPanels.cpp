#include "core/StatusBarPanels.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTime>
#include <QTimer>

#include "core/ToolbarIcons.h"

namespace {

QString PanelKey(int index) { return QStringLiteral("Panel%1").arg(index); }

// A panel that may be narrower than its text: the text ends in an ellipsis
// where it is cut.
class ElidingPanel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    const QRect room = contentsRect();
    if (fontMetrics().horizontalAdvance(text()) <= room.width()) return QLabel::paintEvent(e);
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(room, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
  }
};

}  // namespace

StatusBarPanels::StatusBarPanels(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  // Panels 1 to 3 share the free width and may shrink; 4 to 7 keep their
  // whole text (a label's own minimum), so the date and time stay readable.
  static const int stretch[kPanelCount] = {3, 4, 2, 0, 0, 0, 0};
  for (int i = 0; i < kPanelCount; ++i) {
    QLabel* label = i < 3 ? new ElidingPanel(this) : new QLabel(this);
    label->setObjectName(PanelKey(i + 1));
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(4, 0, 4, 0);
    if (i < 3) {
      label->setMinimumWidth(16);
      addWidget(label, stretch[i]);
    } else {
      if (i == 3) {
        // Panel 4: an envelope beside the new-message text.
        newMessageIcon_ = new QLabel(this);
        newMessageIcon_->setObjectName(QStringLiteral("NewMessageIcon"));
        newMessageIcon_->setPixmap(PageIcon(QColor(0x1E, 0x63, 0xB5), 3).pixmap(16, 16));
        addPermanentWidget(newMessageIcon_);
      }
      addPermanentWidget(label);
    }
    panels_.append(label);
  }
  panels_[5]->setAlignment(Qt::AlignCenter);
  panels_[6]->setAlignment(Qt::AlignCenter);
  newMessageIcon_->hide();
  RefreshClock();
  auto* clock = new QTimer(this);
  connect(clock, &QTimer::timeout, this, &StatusBarPanels::RefreshClock);
  clock->start(1000);
}

QString StatusBarPanels::PanelText(int index) const {
  QLabel* p = Panel(index);
  return p ? p->text() : QString();
}

void StatusBarPanels::SetPanelText(int index, const QString& text) {
  if (QLabel* p = Panel(index)) {
    p->setText(text);
    // The link panels may be narrower than their text: the whole in the tip.
    if (index <= 3) p->setToolTip(text);
  }
  if (index == 4) newMessageIcon_->setVisible(!text.isEmpty());
}

void StatusBarPanels::RefreshClock() {
  const QLocale locale;
  panels_[5]->setText(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
  panels_[6]->setText(locale.toString(QTime::currentTime(), QLocale::ShortFormat));
}
