#pragma once
// The per-user store of setting texts: an INI file read and written through
// QSettings, section "Settings". Every value is kept as text.

#include <QString>

#include <exception>
#include <memory>
#include <optional>

class QSettings;

class SettingsStore {
 public:
  // The user's store: organisation and application "Kestrova", INI format
  // (the location follows QSettings::setPath for the user scope).
  SettingsStore();
  // A store kept in the given INI file (tests, other profiles).
  explicit SettingsStore(const QString& iniPath);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  QString FileName() const;

  // The stored text of key, nullopt when the key was never written.
  std::optional<QString> Read(const QString& key) const;
  // The stored text of key, or the default when the key was never written.
  QString GetSetting(const QString& key, const QString& defaultText) const;
  // Stores the text under key (written to the file by Flush or on destruction).
  void SaveSetting(const QString& key, const QString& value);
  void DeleteSetting(const QString& key);
  // Writes pending values to the file; throws RuntimeError when that fails.
  void Flush();

 private:
  std::unique_ptr<QSettings> settings_;
};

// The store the program uses; the user's store unless replaced.
SettingsStore& CurrentSettingsStore();
// Replaces the program's store (tests point it at a file of their own).
void UseSettingsStore(std::unique_ptr<SettingsStore> store);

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
