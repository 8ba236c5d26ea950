/*
 * Top-level windows that show raw TNC and TCP traffic in a read-only plain-text box, each copying
 * its lines into a RawDataLog. RawDataWindows creates each window on first use, passes on its
 * operator-close callback, toggles its visibility, and at exit calls Unload to finish the log and
 * delete the window. An operator's close only hides a window; Unload sets unloading_, which is
 * what lets its own close through.
 */
#include "shell/RawDataWindows.h"

#include "shell/RuntimeError.h"
#include "shell/Settings.h"
#include "shell/SettingsConvert.h"
#include "shell/frmMain.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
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
  // 0 means no block limit, so lines are never trimmed and Text() and the log hold all of them.
  box_->setMaximumBlockCount(0);
  resize(640, 320);
  Layout();
}

RawDataWindow::~RawDataWindow() = default;

void RawDataWindow::Append(const QString& line) {
  QTextCursor end(box_->document());
  end.movePosition(QTextCursor::End);
  // The first line fills the document's empty first block, and each later line opens a new block,
  // so the block count equals lines_.
  if (lines_ > 0) end.insertBlock();
  end.insertText(line);
  ++lines_;
  box_->setTextCursor(end);
  // The box scrolls to the new line only while it is visible.
  if (box_->isVisible()) box_->ensureCursorVisible();
  log_.Append(line, [this] { return Text(); });
}

QString RawDataWindow::Text() const {
  // With no lines, Text returns empty, so Finish leaves the file alone. Otherwise each block is
  // followed by CR LF: lines "a" and "b" give "a\r\nb\r\n".
  if (lines_ == 0) return {};
  const QTextDocument* doc = box_->document();
  QString text;
  text.reserve(doc->characterCount() + doc->blockCount());
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    text += b.text();
    text += QLatin1String("\r\n");
  }
  return text;
}

void RawDataWindow::Unload() {
  // A second call returns at once. The flag also makes closeEvent accept the close below.
  if (unloading_) return;
  unloading_ = true;
  const QString path = log_.Path();
  try {
    log_.Finish(Text());
  } catch (const std::exception&) {
    // The message is the window's failure text followed by the path read before Finish.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kestrova"), failureText_ + path,
                    QMessageBox::Ok, parentWidget());
    box.exec();
  }
  close();
  // close passes through closeEvent with unloading_ set, so it is accepted, and the window is then
  // deleted later.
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
  if (!isMinimized()) Layout();
}

void RawDataWindow::Layout() {
  const int m = TwipsToPixels(kBoxMargin);
  const int w = width(), h = height();
  // Each margin is dropped when the window is no larger than it. For example, a width of 15 px
  // with m of 20 gives left 0.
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
    // A value that does not convert counts as off.
    return ToBoolean(AppSettings.Item(QStringLiteral("LogTcpData")));
  } catch (const std::exception&) {
    return false;
  }
}

RawDataWindows::RawDataWindows(QWidget* owner) : owner_(owner) {}

RawDataWindows::~RawDataWindows() {
  // After Unload's deleteLater has run, the QPointer is null and deleting it does nothing.
  delete tnc_.data();
  delete tcp_.data();
}

frmTnc* RawDataWindows::Tnc() {
  if (!tnc_) {
    tnc_ = new frmTnc(owner_);
    tnc_->OnClosedByOperator = [this] {
      if (OnTncClosed) OnTncClosed();
    };
  }
  return tnc_;
}

frmTcpData* RawDataWindows::TcpData() {
  if (!tcp_) {
    tcp_ = new frmTcpData(owner_);
    tcp_->OnClosedByOperator = [this] {
      if (OnTcpDataClosed) OnTcpDataClosed();
    };
  }
  return tcp_;
}

bool RawDataWindows::Toggle(RawDataWindow* w) {
  if (w->isVisible()) {
    w->hide();
  } else {
    w->show();
    w->raise();
  }
  // The return value is the visibility after the toggle.
  return w->isVisible();
}

bool RawDataWindows::ToggleTnc() { return Toggle(Tnc()); }
bool RawDataWindows::ToggleTcpData() { return Toggle(TcpData()); }

void RawDataWindows::UnloadAll() {
  // Only windows that were created are unloaded, so exit never creates one.
  if (tnc_) tnc_->Unload();
  if (tcp_) tcp_->Unload();
}
