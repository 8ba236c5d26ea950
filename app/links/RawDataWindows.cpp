/*
 * Builds the raw-data windows and the object that loads them. Each line goes to the window's
 * RawDataLog at once and into a pending list. A zero-interval single-shot timer turns a burst of
 * lines into one Fill on the next event-loop turn; only a shown window fills its box, and a hidden
 * one fills it at its next show. RawDataWindows creates each window on first use, wires its close
 * and first-failure callbacks, and at exit unloads each one so its log is finished.
 */
#include "links/RawDataWindows.h"

#include "core/MessageBox.h"
#include "core/SaveFailures.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "core/WindowPlacement.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <exception>

namespace {

constexpr double kBoxMargin = 20;  // twips, left and top

}  // namespace

RawDataWindow::RawDataWindow(QWidget* owner, const QString& name, const QString& caption,
                             const QString& logKey, const QString& failureText)
    : QWidget(owner, Qt::Window), log_(logKey), failureText_(failureText) {
  setObjectName(name);
  setWindowTitle(caption);
  box_ = new QPlainTextEdit(this);
  box_->setReadOnly(true);
  box_->setUndoRedoEnabled(false);
  box_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The box drops its oldest blocks beyond kBoxLines.
  box_->setMaximumBlockCount(kBoxLines);
  // A horizontal scroll bar that comes with a long line takes room from the
  // view: the last line stays in view.
  QScrollBar* down = box_->verticalScrollBar();
  // atEnd_ records whether the view sits at the bottom; when the range then changes, the view
  // follows the new maximum.
  connect(down, &QScrollBar::valueChanged, this, [this, down](int v) { atEnd_ = v == down->maximum(); });
  connect(down, &QScrollBar::rangeChanged, this, [this, down](int, int max) {
    if (atEnd_) down->setValue(max);
  });
  flush_.setSingleShot(true);
  // With a zero interval the timeout runs once the current burst of Append calls returns to the
  // event loop.
  flush_.setInterval(0);
  connect(&flush_, &QTimer::timeout, this, &RawDataWindow::FlushPending);
  resize(640, 320);
  Layout();
}

RawDataWindow::~RawDataWindow() = default;

void RawDataWindow::Append(const QString& line) {
  ++lines_;
  log_.Append(line);
  pending_.append(line);
  // pending_ keeps at most kBoxLines. Once it drops a line, the box's old lines no longer join up
  // with it, so Fill replaces the whole box.
  if (pending_.size() > kBoxLines) {
    pending_.removeFirst();
    pendingFull_ = true;
  }
  if (!flush_.isActive()) flush_.start();
}

void RawDataWindow::FlushPending() {
  // The timer is also stopped here, for a direct call made before it fires.
  flush_.stop();
  log_.Flush();
  if (isVisible()) Fill();
}

void RawDataWindow::Fill() {
  if (pending_.isEmpty()) return;
  const QString text = pending_.join(QLatin1Char('\n'));
  // A box not yet filled, or a pending list that dropped lines, is replaced; otherwise the lines
  // go after the last block.
  if (pendingFull_ || !boxFilled_) {
    box_->setPlainText(text);
  } else {
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.insertBlock();
    end.insertText(text);
  }
  pending_.clear();
  pendingFull_ = false;
  boxFilled_ = true;
  QTextCursor end(box_->document());
  end.movePosition(QTextCursor::End);
  box_->setTextCursor(end);
  box_->ensureCursorVisible();
  // The newest line in view from its first column, not from its end.
  box_->horizontalScrollBar()->setValue(0);
}

QString RawDataWindow::Text() {
  if (lines_ == 0) return {};
  return QString::fromUtf8(log_.WholeText());
}

void RawDataWindow::Unload() {
  if (unloading_) return;
  unloading_ = true;
  const QString path = log_.Path();
  try {
    flush_.stop();
    log_.Finish();
  } catch (const std::exception& e) {
    // The note carries the message start with the path and the exception text; its third field
    // stays empty.
    NoteSaveFailure({failureText_ + path, QString::fromUtf8(e.what()), QString()});
  }
  // close() goes through because unloading_ is set; deleteLater then clears the QPointer held by
  // RawDataWindows.
  close();
  deleteLater();
}

void RawDataWindow::closeEvent(QCloseEvent* e) {
  if (unloading_) {
    e->accept();
    return;
  }
  // The operator's close only hides the window.
  e->ignore();
  hide();
  if (OnClosedByOperator) OnClosedByOperator();
}

void RawDataWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A minimized window keeps the box's last geometry.
  if (!isMinimized()) Layout();
}

void RawDataWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  Fill();
}

void RawDataWindow::Layout() {
  const int m = TwipsToPixels(kBoxMargin);
  const int w = width(), h = height();
  // The margin is used only when the window is larger than it, so the box never gets a negative
  // size.
  const int left = w > m ? m : 0, top = h > m ? m : 0;
  box_->setGeometry(left, top, w - left, h - top);
}

frmTnc::frmTnc(QWidget* owner)
    : RawDataWindow(owner, QStringLiteral("frmTnc"), QStringLiteral("TNC Data"),
                    QStringLiteral("TNCLog"), QStringLiteral("Failed to save tnc log to ")) {
  txtTNCData = Box();
  txtTNCData->setObjectName(QStringLiteral("txtTNCData"));
}

frmTcpData::frmTcpData(QWidget* owner)
    : RawDataWindow(owner, QStringLiteral("frmTcpData"), QStringLiteral("TCP Data"),
                    QStringLiteral("TCPLog"), QStringLiteral("Failed to save tcp log to ")) {
  txtTCPData = Box();
  txtTCPData->setObjectName(QStringLiteral("txtTCPData"));
}

bool LogTcpDataOn() {
  try {
    // A value ToBoolean cannot convert throws, and counts as false.
    return ToBoolean(AppSettings.Item(QStringLiteral("LogTcpData")));
  } catch (const std::exception&) {
    return false;
  }
}

RawDataWindows::RawDataWindows(QWidget* owner) : owner_(owner) {}

RawDataWindows::~RawDataWindows() {
  // data() is null once the deleteLater from Unload has run, and deleting null does nothing.
  delete tnc_.data();
  delete tcp_.data();
}

frmTnc* RawDataWindows::Tnc() {
  if (!tnc_) {
    // After an Unload has deleted the window, the null QPointer makes the next call build a fresh
    // one.
    tnc_ = new frmTnc(owner_);
    tnc_->OnClosedByOperator = [this] {
      if (OnTncClosed) OnTncClosed();
    };
    WatchLog(tnc_);
  }
  return tnc_;
}

frmTcpData* RawDataWindows::TcpData() {
  if (!tcp_) {
    tcp_ = new frmTcpData(owner_);
    tcp_->OnClosedByOperator = [this] {
      if (OnTcpDataClosed) OnTcpDataClosed();
    };
    WatchLog(tcp_);
  }
  return tcp_;
}

void RawDataWindows::WatchLog(RawDataWindow* w) {
  // This is called after the pointer is set, so the comparison finds which window this is.
  const QString kind = w == tcp_.data() ? QStringLiteral("tcp") : QStringLiteral("tnc");
  w->Log().OnFirstFailure = [this, kind](const QString& path, const QString& reason) {
    // Told at once, without waiting for an answer: the lines keep coming.
    ShowNote(owner_, QStringLiteral("LogFailureBox"),
             QStringLiteral("The %1 log cannot be written to %2:\n%3\n\nNo line is lost: "
                            "the log is brought up to date as soon as the file can be "
                            "written again.")
                 .arg(kind, path, reason),
             QMessageBox::Warning);
  };
}

bool RawDataWindows::Toggle(RawDataWindow* w) {
  if (w->isVisible()) {
    w->hide();
  } else {
    // Cascaded from the main window, the second one step further.
    const int step = w == tcp_.data() ? 2 : 1;
    // The offset from the owner is (40,40) for the TNC window and (80,80) for the TCP window.
    PlaceInsideScreen(w, owner_, QPoint(40, 40) * step);
    w->show();
    w->raise();
  }
  return w->isVisible();
}

bool RawDataWindows::ToggleTnc() { return Toggle(Tnc()); }
bool RawDataWindows::ToggleTcpData() { return Toggle(TcpData()); }

void RawDataWindows::UnloadAll() {
  if (tnc_) tnc_->Unload();
  if (tcp_) tcp_->Unload();
}
