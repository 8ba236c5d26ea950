#pragma once
// A small file system of its own (tmpfs, 64 KB) that a test fills to the
// last byte and frees again, or makes read-only; unusable (the test is
// skipped) where mounting is not allowed.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <gtest/gtest.h>

class FullFileSystem {
 public:
  FullFileSystem() {
    if (!dir_.isValid()) return;
    const QByteArray path = QFile::encodeName(dir_.path());
    mounted_ = ::mount("kestrova-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  QString Path() const { return dir_.path(); }
  // Writes `bytes` to `name` (folders made), then fills what is left.
  void Fill(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(Path() + "/" + name).absolutePath());
    QFile file(Path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    FillUp();
  }
  // Fills what is left, in a filler file of its own.
  void FillUp() {
    QFile filler(Path() + QStringLiteral("/filler%1").arg(fillers_++));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(512, 'x');
    while (filler.write(block) > 0 && filler.flush()) {
    }
  }
  // From now on nothing can be written there.
  void MakeReadOnly() {
    ASSERT_EQ(::mount("kestrova-test", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k"),
              0);
  }
  // Removes the fillers: the space is back.
  void Free() {
    for (int i = 0; i < fillers_; ++i) QFile::remove(Path() + QStringLiteral("/filler%1").arg(i));
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  int fillers_ = 0;
};
