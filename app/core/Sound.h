#pragma once
// The one way the program plays a wave file. Playing never waits for the
// sound: the engine's reader that delivered an event goes on at once.
// The program plays through Qt Multimedia; tests install a recorder.

#include <QString>
#include <memory>

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing the wave file; returns at once. A file that cannot be
  // played is passed over silently.
  virtual void Play(const QString& path) = 0;
};

// The player in use (Qt Multimedia unless one was installed).
SoundPlayer& CurrentSoundPlayer();
// Installs a player (nullptr: back to Qt Multimedia).
void UseSoundPlayer(std::unique_ptr<SoundPlayer> player);
// Plays through the player in use.
inline void PlaySound(const QString& path) { CurrentSoundPlayer().Play(path); }
