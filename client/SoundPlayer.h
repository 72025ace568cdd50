#pragma once
// Plays the short sounds of the mail check. A missing file, a file that is no
// sound, or a machine without an audio device gives silence, never an error.

#include <QObject>
#include <functional>
#include <string>

class QSoundEffect;

class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Plays the file at path when it exists; the last sound started is cut off.
    void Play(const std::string& path);

    // Tests: receive the path of each sound instead of playing it.
    static void SetHook(std::function<void(const std::string&)> hook);

private:
    QSoundEffect* effect_ = nullptr;
};
