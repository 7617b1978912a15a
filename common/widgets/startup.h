#pragma once

#include <QStringList>
#include <QThread>
#include <memory>

namespace tb {

// Fills Qt's program-wide caches that a window's first controls need on a
// worker thread: the font database (the system's font configuration, the
// families the windows use with what stands in for them and their fallbacks
// for Cyrillic text). Qt guards it, so the main thread waits at most for the
// rest of this work when it first needs it; started before a long wait of
// the main thread (the web engine's start), it costs the start nothing.
// Start it after installFontSubstitutions(), while a QGuiApplication exists.
// The destructor waits for the thread.
class StartWarmUp {
public:
    explicit StartWarmUp(const QStringList& fontFamilies);
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp&) = delete;
    StartWarmUp& operator=(const StartWarmUp&) = delete;
    // Waits until the work is done.
    void wait();

private:
    std::unique_ptr<QThread> thread_;
};
// Loads Qt's own Russian translations for the standard buttons and dialogs.
void installRussianTranslations();

}  // namespace tb
