#include "core/SettingsStore.h"

#include "core/RuntimeError.h"
#include "core/SettingsConvert.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "CaughtFailure.h"
#include "TempFolders.h"

namespace {

const QString kSection = QStringLiteral("Settings/");
const QString kWorkCopy = QStringLiteral("store.ini");

int gDeferredFlushes = 0;

// Never destroyed on its own: a QSettings must not be torn down after Qt's
// own statics. The program lets go of its store (UseSettingsStore(nullptr))
// while Qt is still up, which also removes the store's temporary folder.
std::unique_ptr<SettingsStore>& StoreSlot() {
  static auto* store = new std::unique_ptr<SettingsStore>();
  return *store;
}

// Working folders: "Kestrova-<pid>-XXXXXX" in the temporary folder.
constexpr char kWorkFolderPrefix[] = "Kestrova-";

// Removes a working folder that a killed run left behind: a private folder of
// this user holding nothing but copies of the store. Anything else keeps it.
void RemoveLeftWorkFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return;
  const QString folder = QFile::decodeName(path.c_str());
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                         QDir::NoDotAndDotDot);
  for (const QFileInfo& f : files)
    if (f.isSymLink() || !f.isFile() || !f.fileName().startsWith(kWorkCopy)) return;
  for (const QFileInfo& f : files) QFile::remove(f.filePath());
  QDir().rmdir(folder);
}

void RemoveLeftWorkFolders() {
  kcommon::ForEachLeftTempFolder(QFile::encodeName(QDir::tempPath()).toStdString(), kWorkFolderPrefix,
                                 RemoveLeftWorkFolder);
}

template <class T, class Convert>
T ReadConverted(const QString& key, const QString& defaultText, Convert convert) {
  const QString text = CurrentSettingsStore().GetSetting(key, defaultText);
  try {
    return convert(text);
  } catch (const RuntimeError& e) {
    ReportBadSetting(key, text, e);
    throw;
  }
}

}  // namespace

SettingsStore::SettingsStore() {
  Open(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
       QStringLiteral("/Kestrova/Kestrova.ini"));
}

SettingsStore::SettingsStore(const QString& iniPath) { Open(iniPath); }

SettingsStore::~SettingsStore() {
  if (writeFailed_) return;  // told already; trying again tells nothing new
  try {
    WriteFile();
  } catch (...) {
    kcommon::LogCaughtFailure("writing the settings file");
  }
}

void SettingsStore::Open(const QString& path) {
  path_ = path;
  RemoveLeftWorkFolders();
  work_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kWorkFolderPrefix) +
                                          QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
  if (!work_->isValid()) {
    // Nowhere to keep the working copy: the store runs on the defaults and
    // the file is left as it is.
    NoteUnreadableFile(path, QStringLiteral("Settings are not saved: no temporary folder could be made (") +
                                 work_->errorString() + QStringLiteral("): ") + path);
    settings_ = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    return;
  }
  const QByteArray bytes = ReadOrNote(path, [&] { return ReadFileBytes(path); });
  // QSettings works on a private copy, so that only the checked reader and
  // the atomic writer ever touch the stored file.
  const QString copy = work_->filePath(kWorkCopy);
  {
    // Made private before QSettings writes it; its rewrites keep the mode.
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size())
      NoteUnreadableFile(path, QStringLiteral("Settings are not saved: no working copy could be made (") +
                                   file.errorString() + QStringLiteral("): ") + path);
  }
  settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
}

void SettingsStore::WriteFile() {
  if (!work_->isValid()) return;  // noted when opened
  writeFailed_ = true;  // until the write below ends well
  settings_->sync();
  // A format error only means the file read at start had lines it could not
  // parse; the file is written all the same.
  if (settings_->status() == QSettings::AccessError)
    throw RuntimeError(kErrPermissionDenied, "Settings could not be written: " + FileName().toStdString());
  if (!changed_) {
    writeFailed_ = false;
    return;
  }
  QByteArray bytes;
  try {
    bytes = ReadFileBytes(work_->filePath(kWorkCopy));
  } catch (const RuntimeError& e) {
    if (e.Number() != kErrFileNotFound) throw;
  }
  QDir().mkpath(QFileInfo(path_).absolutePath());
  WriteFileBytes(bytes, path_);
  changed_ = false;
  writeFailed_ = false;
}

QString SettingsStore::FileName() const { return path_; }

bool SettingsStore::Readable() const { return !IsUnreadableFile(path_); }

std::optional<QString> SettingsStore::Read(const QString& key) const {
  const QVariant v = settings_->value(kSection + key);
  if (!v.isValid()) return std::nullopt;
  // An unquoted "," in a hand-edited file makes QSettings return a list.
  if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
  return v.toString();
}

QString SettingsStore::GetSetting(const QString& key, const QString& defaultText) const {
  return Read(key).value_or(defaultText);
}

void SettingsStore::SaveSetting(const QString& key, const QString& value) {
  settings_->setValue(kSection + key, value);
  changed_ = true;
}

void SettingsStore::DeleteSetting(const QString& key) {
  settings_->remove(kSection + key);
  changed_ = true;
}

void SettingsStore::Flush() {
  if (gDeferredFlushes == 0) WriteFile();
}

DeferSettingsFlush::DeferSettingsFlush() { ++gDeferredFlushes; }

DeferSettingsFlush::~DeferSettingsFlush() {
  try {
    Finish();
  } catch (...) {
    kcommon::LogCaughtFailure("writing the settings file");
  }
}

void DeferSettingsFlush::Finish() {
  if (done_) return;
  done_ = true;
  --gDeferredFlushes;
  FlushSettings();
}

SettingsStore& CurrentSettingsStore() {
  auto& slot = StoreSlot();
  if (!slot) slot = std::make_unique<SettingsStore>();
  return *slot;
}

void UseSettingsStore(std::unique_ptr<SettingsStore> store) { StoreSlot() = std::move(store); }

bool CloseSettingsStore() {
  std::unique_ptr<SettingsStore> store = std::move(StoreSlot());
  if (!store || !store->Unsaved()) return true;
  if (store->WriteFailed()) return false;  // told by the one who tried
  try {
    store->Flush();
    return true;
  } catch (...) {
    kcommon::LogCaughtFailure("writing the settings file at exit");
    return false;
  }
}

QString GetSetting(const QString& key, const QString& defaultText) {
  return CurrentSettingsStore().GetSetting(key, defaultText);
}

bool GetBooleanSetting(const QString& key, bool defaultValue) {
  return ReadConverted<bool>(key, BooleanText(defaultValue), [](const QString& t) { return ToBoolean(t); });
}

qint16 GetIntegerSetting(const QString& key, qint16 defaultValue) {
  return ReadConverted<qint16>(key, NumberText(defaultValue), [](const QString& t) { return ToInteger(t); });
}

qint32 GetLongSetting(const QString& key, qint32 defaultValue) {
  return ReadConverted<qint32>(key, NumberText(defaultValue), [](const QString& t) { return ToLong(t); });
}

float GetSingleSetting(const QString& key, float defaultValue) {
  return ReadConverted<float>(key, SingleText(defaultValue), [](const QString& t) { return ToSingle(t); });
}

void SaveSetting(const QString& key, const QString& value) { CurrentSettingsStore().SaveSetting(key, value); }
void SaveBooleanSetting(const QString& key, bool value) { SaveSetting(key, BooleanText(value)); }
void SaveNumberSetting(const QString& key, qint64 value) { SaveSetting(key, NumberText(value)); }
void SaveSingleSetting(const QString& key, float value) { SaveSetting(key, SingleText(value)); }
void FlushSettings() { CurrentSettingsStore().Flush(); }

void ReportBadSetting(const QString& key, const QString& value, const std::exception& error) {
  std::fprintf(stderr, "Kestrova: setting \"%s\" has the value \"%s\", which was not loaded: %s\n",
               key.toUtf8().constData(), value.toUtf8().constData(), error.what());
}
