#include "Sound.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

// One effect per file, kept for the next time; QSoundEffect plays in the
// background and queues a play asked for while the file still loads.
class MultimediaPlayer : public SoundPlayer {
 public:
  void Play(const QString& path) override {
    QPointer<QSoundEffect>& effect = effects_[path];
    if (!effect) {
      // Owned by the application, which outlives every play.
      effect = new QSoundEffect(QCoreApplication::instance());
      effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
  }

 private:
  QHash<QString, QPointer<QSoundEffect>> effects_;
};

std::unique_ptr<SoundPlayer>& Installed() {
  static std::unique_ptr<SoundPlayer> player;
  return player;
}

}  // namespace

SoundPlayer& CurrentSoundPlayer() {
  std::unique_ptr<SoundPlayer>& p = Installed();
  if (!p) p = std::make_unique<MultimediaPlayer>();
  return *p;
}

void UseSoundPlayer(std::unique_ptr<SoundPlayer> player) { Installed() = std::move(player); }
