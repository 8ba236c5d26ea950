#pragma once
// The per-user store of setting texts: an INI file in QSettings' format,
// section "Settings". Every value is kept as text.
//
// The file is read once, through the checked reader of TextFile.h, and
// written whole in one atomic replacement by Flush. A file that is there but
// cannot be read (not a regular file, too large, no permission) is never
// written: the store starts from the defaults and the file stays as it was.

#include <QString>

#include <exception>
#include <memory>
#include <optional>

class QSettings;
class QTemporaryDir;

class SettingsStore {
 public:
  // The user's store: "Kestrova/Kestrova.ini" in the per-user configuration
  // folder.
  SettingsStore();
  // A store kept in the given INI file (tests, other profiles).
  explicit SettingsStore(const QString& iniPath);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  QString FileName() const;
  // False when the file was there but could not be read; nothing is then
  // written to it.
  bool Readable() const;

  // The stored text of key, nullopt when the key was never written.
  std::optional<QString> Read(const QString& key) const;
  // The stored text of key, or the default when the key was never written.
  QString GetSetting(const QString& key, const QString& defaultText) const;
  // Stores the text under key (written to the file by Flush or on destruction).
  void SaveSetting(const QString& key, const QString& value);
  void DeleteSetting(const QString& key);
  // Writes the whole store to the file in one replacement when a value has
  // changed since the last flush; throws RuntimeError when that fails. While
  // a DeferSettingsFlush is alive it only marks the store to be written.
  void Flush();
  // A value changed since the last successful write.
  bool Unsaved() const { return changed_; }
  // The last write failed.
  bool WriteFailed() const { return writeFailed_; }

 private:
  void Open(const QString& path);
  void WriteFile();

  QString path_;
  std::unique_ptr<QTemporaryDir> work_;  // holds the copy QSettings works on
  std::unique_ptr<QSettings> settings_;
  bool changed_ = false;
  bool writeFailed_ = false;  // the last write failed (and was told by its caller)
};

// Holds back every store's flushes while alive, so a run of savers makes one
// replacement of the file. Finish (or the destructor, which drops a failure)
// then flushes the program's store once.
class DeferSettingsFlush {
 public:
  DeferSettingsFlush();
  ~DeferSettingsFlush();
  DeferSettingsFlush(const DeferSettingsFlush&) = delete;
  DeferSettingsFlush& operator=(const DeferSettingsFlush&) = delete;
  // Ends the deferral and flushes; throws RuntimeError when the write fails.
  void Finish();

 private:
  bool done_ = false;
};

// The store the program uses; the user's store unless replaced.
SettingsStore& CurrentSettingsStore();
// Replaces the program's store (tests point it at a file of their own).
void UseSettingsStore(std::unique_ptr<SettingsStore> store);
// Writes what is still unwritten (unless a write already failed) and lets go
// of the program's store. False when settings of this run were not saved.
bool CloseSettingsStore();

// Reading and writing one key of the program's store, for the keys that
// start-up and shutdown handle themselves. A value saved here reaches the file
// with FlushSettings() (or the next saver). The converting readers throw
// RuntimeError for a value that does not convert and name it on stderr.
QString GetSetting(const QString& key, const QString& defaultText);
bool GetBooleanSetting(const QString& key, bool defaultValue);
qint16 GetIntegerSetting(const QString& key, qint16 defaultValue);
qint32 GetLongSetting(const QString& key, qint32 defaultValue);
float GetSingleSetting(const QString& key, float defaultValue);
void SaveSetting(const QString& key, const QString& value);
void SaveBooleanSetting(const QString& key, bool value);
void SaveNumberSetting(const QString& key, qint64 value);
void SaveSingleSetting(const QString& key, float value);
void FlushSettings();

// One line on stderr naming a key and a stored value that did not load.
void ReportBadSetting(const QString& key, const QString& value, const std::exception& error);
