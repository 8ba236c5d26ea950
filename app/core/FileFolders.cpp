/*
 * Chooses and records the folder a file dialog opens in, per file kind. NoteChosenFile keeps a
 * chosen file's folder in a table that lasts for the run, and StartFolder checks that first.
 * Failing that, it tries the stored settings listed for the kind, then the home folder.
 */
#include "core/FileFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>

#include "core/Settings.h"

namespace {

QHash<int, QString>& LastFolders() {
  // Built on first use and kept for the run only; it is never written to the settings.
  static QHash<int, QString> folders;
  return folders;
}

// Stored settings that name a file of the kind.
QStringList StoredFileKeys(FileKind kind) {
  switch (kind) {
    case FileKind::Map:
      return {QStringLiteral("DefaultMap")};
    case FileKind::Wave:
      return {QStringLiteral("WaveFile"), QStringLiteral("TrackWaveFile")};
    // Stations has no stored setting, so it goes from the last folder straight to the home folder.
    case FileKind::Stations:
      break;
  }
  return {};
}

QString ExistingFolderOf(const QString& file) {
  // A bare name would resolve against the working folder.
  if (file.trimmed().isEmpty() || QFileInfo(file).isRelative()) return QString();
  const QDir dir = QFileInfo(file).absoluteDir();
  // A folder that no longer exists gives "", so the next candidate is tried.
  return dir.exists() ? dir.absolutePath() : QString();
}

}  // namespace

QString StartFolder(FileKind kind) {
  const QString last = LastFolders().value(int(kind));
  if (!last.isEmpty() && QDir(last).exists()) return last;
  for (const QString& key : StoredFileKeys(kind)) {
    if (!AppSettings.Exists(key)) continue;
    const QString folder = ExistingFolderOf(AppSettings.Item(key));
    if (!folder.isEmpty()) return folder;
  }
  return QDir::homePath();
}

void NoteChosenFile(FileKind kind, const QString& path) {
  const QString folder = ExistingFolderOf(path);
  // A cancelled dialog gives an empty path and so an empty folder; the previous folder is kept.
  if (!folder.isEmpty()) LastFolders().insert(int(kind), folder);
}

void StartIn(QFileDialog& dialog, FileKind kind) { dialog.setDirectory(StartFolder(kind)); }

QString AskOpenFile(QWidget* parent, FileKind kind, const QString& caption,
                    const QString& filter) {
  const QString file = QFileDialog::getOpenFileName(parent, caption, StartFolder(kind), filter);
  NoteChosenFile(kind, file);
  return file;
}
