#include "client/SoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>
#include <exception>
#include <sys/stat.h>

namespace {
std::function<void(const std::string&)>& Hook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::SetHook(std::function<void(const std::string&)> hook) { Hook() = std::move(hook); }

void SoundPlayer::Play(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (Hook()) {
        Hook()(path);
        return;
    }
    try {
        // Made on first use, so a program that never plays never opens the audio system.
        if (!effect_)
            effect_ = new QSoundEffect(this);
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        effect_->play();
    } catch (const std::exception&) {
        // A sound is never worth an error.
    }
}
