/*
 * Forms the base of the report dialogs. It builds a toolbar, the From/To/Via rows, a body grid
 * that the dialog's own fields fill through AddBodyBox and AddWideBox, the RF and TCP boxes with a
 * hint label, and hidden keyboard OK and Cancel buttons. The kept_ pointers carry the link ticks
 * and the From/To/Via defaults between openings, and UpdateSendState enables Send and OK only
 * while an enabled link box is ticked. Toolbar buttons, Esc and the close box go through
 * RunCommand to HandleCommand, and running_ blocks reentry. Numeric boxes are checked on
 * focus-out, on Enter and through ValidateBoxes, and UsePointPick ties a latitude and longitude
 * box to a map pick.
 */
#include "messaging/ReportDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/DialogCommands.h"
#include "core/MessageBox.h"
#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/MapCoordinates.h"
#include "map/MapPick.h"
#include "map/LinkState.h"
#include "map/MapDocumentState.h"

LinkFlags FlagsOf(const LinkState& links) {
  // The order is serial, socket, server, matching the LinkFlags fields read in OpenLinkBoxes.
  return {links.bSerialConnected(), links.bSocketConnected(), links.bServerConnected()};
}

ReportDialog::ReportDialog(const ReportParts& parts, const QString& caption,
                           const QString& toCaption, Kept kept, const QString& confirmKey)
    : QDialog(parts.window), kept_(kept), parts_(parts), confirmKey_(confirmKey) {
  setWindowTitle(caption);
  // Closing only hides the dialog; deleting it is left to whoever opened it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 8);
  Toolbar1 = new QToolBar(this);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setIconSize(QSize(20, 20));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  outer->addWidget(Toolbar1);

  auto* grid = new QGridLayout;
  // Kept so that AlignLabelColumns can measure these labels together with the body's labels.
  top_ = grid;
  grid->setContentsMargins(10, 4, 10, 0);
  auto row = [&](int r, const QString& text, QLabel*& label, QLineEdit*& box, const char* name) {
    label = new QLabel(text, this);
    box = new QLineEdit(this);
    box->setObjectName(QLatin1String(name));
    // The buddy lets a label's mnemonic move focus into its box.
    label->setBuddy(box);
    grid->addWidget(label, r, 0);
    grid->addWidget(box, r, 1);
  };
  row(0, QStringLiteral("From"), lblFrom, txtFrom, "txtFrom");
  row(1, toCaption, lblTo, txtTo, "txtTo");
  row(2, QStringLiteral("Via"), lblVia, txtVia, "txtVia");
  outer->addLayout(grid);
  body_ = new QGridLayout;
  body_->setContentsMargins(10, 0, 10, 0);
  // Boxes keep their width; the hint column takes what is left.
  body_->setColumnStretch(2, 1);
  outer->addLayout(body_);

  auto* links = new QHBoxLayout;
  links->setContentsMargins(10, 4, 10, 0);
  chkRF = new QCheckBox(QStringLiteral("RF"), this);
  chkRF->setObjectName(QStringLiteral("chkRF"));
  chkTCP = new QCheckBox(QStringLiteral("TCP"), this);
  chkTCP->setObjectName(QStringLiteral("chkTCP"));
  links->addWidget(chkRF);
  links->addWidget(chkTCP);
  // Why Send is greyed, while it is.
  lblSendState = new QLabel(this);
  lblSendState->setObjectName(QStringLiteral("lblSendState"));
  lblSendState->setEnabled(false);
  links->addSpacing(8);
  links->addWidget(lblSendState);
  links->addStretch(1);
  outer->addLayout(links);
  // setChecked in OpenLinkBoxes also emits toggled, which writes the same value back to kept_.
  connect(chkRF, &QCheckBox::toggled, this, [this] { chkRF_Click(); });
  connect(chkTCP, &QCheckBox::toggled, this, [this] { chkTCP_Click(); });

  // Keyboard-only buttons: never shown; Enter and Esc reach them through
  // keyPressEvent and reject.
  AddKeyboardButtons(this, OK, Cancel, [this] { OK_Click(); },
                     [this] { Cancel_Click(); });
}

QAction* ReportDialog::AddToolbarButton(const QString& key, const QString& tooltip) {
  QStyle* st = style();
  QIcon icon;
  // The icon is chosen by key, and an unknown key gets a generic icon.
  if (key == QLatin1String("Send"))
    icon = st->standardIcon(QStyle::SP_DialogApplyButton);
  else if (key == QLatin1String("Cancel"))
    icon = st->standardIcon(QStyle::SP_DialogCancelButton);
  else if (key == QLatin1String("Minimize"))
    icon = st->standardIcon(QStyle::SP_TitleBarMinButton);
  else if (key == QLatin1String("Reply"))
    icon = st->standardIcon(QStyle::SP_ArrowBack);
  else if (key == QLatin1String("PinPoint"))
    icon = CommandIcon(this, key);
  else
    icon = st->standardIcon(QStyle::SP_FileDialogContentsView);
  QAction* a = Toolbar1->addAction(icon, tooltip);
  a->setObjectName(QStringLiteral("tb") + key);
  a->setToolTip(tooltip);
  a->setData(key);
  // Every button goes to Toolbar1_ButtonClick with its key.
  connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
  buttons_.insert(key, a);
  // Every word in sight, none behind the toolbar's extension arrow.
  setMinimumWidth(std::max(minimumWidth(), Toolbar1->sizeHint().width()));
  return a;
}

QLineEdit* ReportDialog::AddBodyBox(int row, const QString& label, const QString& hint,
                                    const char* name) {
  auto* box = new QLineEdit(this);
  box->setObjectName(QLatin1String(name));
  auto* l = new QLabel(label, this);
  l->setBuddy(box);
  body_->addWidget(l, row, 0);
  body_->addWidget(box, row, 1);
  if (!hint.isEmpty()) body_->addWidget(new QLabel(hint, this), row, 2);
  return box;
}

QLineEdit* ReportDialog::AddWideBox(int row, const QString& label, const QString& hint,
                                    const char* name, int chars) {
  auto* box = new QLineEdit(this);
  box->setObjectName(QLatin1String(name));
  // Room for the longest text the field takes.
  box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('x'))) + 12);
  auto* l = new QLabel(label, this);
  l->setBuddy(box);
  body_->addWidget(l, row, 0);
  body_->addWidget(box, row, 1, 1, 2);
  // The wide box spans columns 1 and 2, and its hint takes the next row, so callers must leave row
  // + 1 free.
  if (!hint.isEmpty()) body_->addWidget(new QLabel(hint, this), row + 1, 1, 1, 2);
  return box;
}

void ReportDialog::AlignLabelColumns() {
  // The labels of the three boxes and of the dialog's own fields share one
  // column width, so that every box starts at the same place.
  int width = 0;
  for (QGridLayout* g : {top_, body_}) {
    for (int i = 0; i < g->count(); ++i) {
      int r = 0, c = 0, rs = 0, cs = 0;
      g->getItemPosition(i, &r, &c, &rs, &cs);
      QWidget* w = g->itemAt(i)->widget();
      // Only visible single-column widgets in column 0 count, and the measure runs on every show,
      // so rows hidden meanwhile do not widen the column.
      if (c == 0 && cs == 1 && w && !w->isHidden()) width = std::max(width, w->sizeHint().width());
    }
  }
  top_->setColumnMinimumWidth(0, width);
  body_->setColumnMinimumWidth(0, width);
}

void ReportDialog::showEvent(QShowEvent* e) {
  AlignLabelColumns();
  QDialog::showEvent(e);
}

void ReportDialog::OpenLinkBoxes(const LinkFlags& links) {
  // RF needs the serial or socket link, and TCP needs the server. The kept ticks are restored even
  // on a disabled box; SendBlockedReason ignores those ticks.
  chkRF->setEnabled(links.serial || links.socket);
  chkRF->setChecked(*kept_.sendRF);
  chkTCP->setEnabled(links.server);
  chkTCP->setChecked(*kept_.sendTCP);
  UpdateSendState();
}

void ReportDialog::PresetBoxes(const QString& defaultTo) {
  // A kept value wins; an empty one falls back to the settings, or to defaultTo for To.
  txtFrom->setText(!kept_.from->isEmpty() ? *kept_.from : AppSettings.Item(QStringLiteral("Call")));
  txtTo->setText(!kept_.to->isEmpty() ? *kept_.to : defaultTo);
  txtVia->setText(!kept_.via->isEmpty() ? *kept_.via : AppSettings.Item(QStringLiteral("Path")));
}

void ReportDialog::chkRF_Click() {
  *kept_.sendRF = chkRF->isChecked();
  UpdateSendState();
}

void ReportDialog::chkTCP_Click() {
  *kept_.sendTCP = chkTCP->isChecked();
  UpdateSendState();
}

QString ReportDialog::SendBlockedReason() const {
  if ((chkRF->isEnabled() && chkRF->isChecked()) || (chkTCP->isEnabled() && chkTCP->isChecked()))
    return {};
  // An example: RF enabled but not ticked and TCP disabled gives "Tick RF".
  if (chkRF->isEnabled() && chkTCP->isEnabled()) return QStringLiteral("Tick RF or TCP");
  if (chkRF->isEnabled()) return QStringLiteral("Tick RF");
  if (chkTCP->isEnabled()) return QStringLiteral("Tick TCP");
  return QStringLiteral("No link is up: connect the TNC or the APRS server, then open this dialog again");
}

void ReportDialog::UpdateSendState() {
  const QString why = SendBlockedReason();
  const bool on = why.isEmpty();
  // Some dialogs have no Send button, so its absence is allowed.
  if (QAction* send = ToolbarButton(QStringLiteral("Send"))) {
    send->setEnabled(on);
    send->setToolTip(on ? QStringLiteral("Send") : QStringLiteral("Send\n") + why);
    send->setStatusTip(why);
  }
  OK->setEnabled(on);
  OK->setToolTip(why);
  OK->setStatusTip(why);
  lblSendState->setText(why);
}

void ReportDialog::CloseDialog(int result) {
  // closing_ covers the span of done(), so a reject arriving meanwhile does not run the Cancel
  // command a second time.
  closing_ = true;
  done(result);
  closing_ = false;
}

void ReportDialog::keyPressEvent(QKeyEvent* e) {
  // The keypad modifier is ignored, so the keypad's Enter counts like Return.
  if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    switch (e->key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
        // Leaving a numeric box by Enter runs its check first; a refused
        // value is not sent.
        if (auto* box = qobject_cast<QLineEdit*>(focusWidget());
            box && checks_.contains(box) && !ValidateBox(box))
          return;
        if (OK->isEnabled()) OK->click();
        return;
      case Qt::Key_Escape:
        Cancel->click();
        return;
      default:
        break;
    }
  }
  QDialog::keyPressEvent(e);
}

void ReportDialog::RunCommand(const QString& key) {
  // Nested commands are dropped, and the QPointer checks whether HandleCommand deleted the dialog
  // before the member is reset.
  if (running_) return;
  running_ = true;
  QPointer<ReportDialog> self(this);
  HandleCommand(key);
  if (self) running_ = false;
}

void ReportDialog::reject() {
  // Esc and the close box; not while a command runs.
  if (running_) return;
  QPointer<ReportDialog> self(this);
  if (!closing_) RunCommand(QStringLiteral("Cancel"));
  // A Cancel command that left the dialog open is followed by a plain reject close.
  if (self && isVisible()) CloseDialog(QDialog::Rejected);
}

// ---------------------------------------------------------------- numeric boxes

void ReportDialog::AddNumericCheck(QLineEdit* box, const NumericCheck& check) {
  checks_.insert(box, check);
  box->installEventFilter(this);
}

// No value comes back for a box without a check, for text that does not parse as its kind, for
// NaN, or for a value outside [min, max]. For example, "91" in a latitude box gives no value.
std::optional<double> ReportDialog::BoxValue(QLineEdit* box) const {
  const auto it = checks_.constFind(box);
  if (it == checks_.constEnd()) return std::nullopt;
  const QString text = box->text();
  double value = 0;
  try {
    switch (it->kind) {
      case NumberKind::Integer16: value = ToInteger(text); break;
      case NumberKind::Integer32: value = ToLong(text); break;
      case NumberKind::Double: {
        const auto v = ParseNumber(text);
        if (!v) return std::nullopt;
        value = *v;
        break;
      }
    }
  } catch (const RuntimeError&) {
    return std::nullopt;  // not a number of that kind: the box says so
  }
  if (std::isnan(value) || value < it->min || value > it->max) return std::nullopt;
  return value;
}

bool ReportDialog::ValidateBox(QLineEdit* box) {
  const auto it = checks_.constFind(box);
  // Empty text passes. validating_ keeps a nested focus-out from raising a second message while
  // this one is up.
  if (it == checks_.constEnd() || box->text().isEmpty() || BoxValue(box)) return true;
  if (validating_) return false;
  validating_ = true;
  const NumericCheck check = *it;
  QPointer<QLineEdit> guard(box);
  Say(this, check.message);
  if (!guard) return false;  // the dialog went while the box was up
  // A refused value is replaced by the check's reset text.
  box->setText(check.resetText);
  validating_ = false;
  return false;
}

bool ReportDialog::ValidateBoxes(std::initializer_list<QLineEdit*> boxes) {
  for (QLineEdit* box : boxes) {
    // Stops at the first bad box and shows only its message.
    if (box->text().isEmpty() || BoxValue(box)) continue;
    // The focus-out check stays quiet while this message is up.
    validating_ = true;
    QPointer<ReportDialog> self(this);
    Say(this, CheckMessage(box));
    if (self) validating_ = false;
    return false;
  }
  return true;
}

void ReportDialog::Say(QWidget* owner, const QString& text) { ShowMessage(owner, text); }

bool ReportDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (auto* box = qobject_cast<QLineEdit*>(watched); box && checks_.contains(box) && !validating_) {
      // After the focus has moved on, so it is never held back.
      QMetaObject::invokeMethod(
          this, [this, box] {
            if (isVisible()) ValidateBox(box);
          },
          Qt::QueuedConnection);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ReportDialog::UsePointPick(const QString& word, QLineEdit* lat, QLineEdit* lon) {
  pickWord_ = word;
  pickLat_ = lat;
  pickLon_ = lon;
  // Both boxes are reset to "0.0" when refused.
  AddNumericCheck(lat, {NumberKind::Double, -90, 90,
                        QStringLiteral("Enter a value between -90 and 90 for latitude!"),
                        QStringLiteral("0.0")});
  AddNumericCheck(lon, {NumberKind::Double, -180, 180,
                        QStringLiteral("Enter a value between -180 and 180 for longitude!"),
                        QStringLiteral("0.0")});
  // The map pick registered under word writes the chosen point into the two boxes.
  RegisterPickTarget(word, this, [this](double la, double lo) { SetPickedPoint(la, lo); });
}

void ReportDialog::SetPickedPoint(double latitude, double longitude) {
  // Does nothing when either box is gone.
  if (!pickLat_ || !pickLon_) return;
  pickLat_->setText(ShortestDecimal(latitude));
  pickLon_->setText(ShortestDecimal(longitude));
}

void ReportDialog::HandlePointCommand(const QString& key) {
  // Only these three keys are handled here; any other key is ignored.
  if (key == QLatin1String("Cancel")) {
    CloseDialog(QDialog::Rejected);
  } else if (key == QLatin1String("Minimize")) {
    // Parking the dialog rather than minimising it keeps the main window from being minimised
    // along with it.
    ParkDialog(this);  // minimising would take the main window along
  } else if (key == QLatin1String("PinPoint")) {
    EnterPickMode(parts_.mpCtrl, parts_.doc, this, pickWord_);
  }
}
