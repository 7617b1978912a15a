/*
 * Speaks a text through Qt's speech service, creating the engine object at the first start() that
 * finds an engine and keeping it for later calls. Speaking goes on after start() returns; its
 * progress reaches the owner through speakingChanged.
 */
#include "reader/widgets/readaloud.h"

#include <QLocale>
#include <QTextToSpeech>

ReadAloud::ReadAloud(const QString& engine, QObject* parent) : QObject(parent), engine_(engine) {}

ReadAloud::~ReadAloud() = default;

bool ReadAloud::start(const QString& text, QString* error) {
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty() || (!engine_.isEmpty() && !engines.contains(engine_))) {
        *error = kNoEngine;
        return false;
    }
    if (!speech_) {
        // Made when first needed: the engine's start costs the program's
        // start nothing.
        speech_ = engine_.isEmpty() ? std::make_unique<QTextToSpeech>()
                                    : std::make_unique<QTextToSpeech>(engine_);
        // Every state other than Speaking, a pause or an error included, is reported as false.
        connect(speech_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State s) {
            emit speakingChanged(s == QTextToSpeech::Speaking);
        });
        // The first Russian locale wins; without one the engine keeps its own.
        for (const QLocale& l : speech_->availableLocales()) {
            if (l.language() == QLocale::Russian) {
                speech_->setLocale(l);
                break;
            }
        }
    }
    if (speech_->state() == QTextToSpeech::Error) {
        *error = QStringLiteral("Чтение вслух недоступно: служба речи не отвечает (%1).")
                     .arg(speech_->errorString());
        // Dropping the failed engine lets the next start() make a new one and try again.
        speech_.reset();
        return false;
    }
    // Line breaks and runs of blanks become single spaces, so a text of blanks alone counts as
    // empty.
    const QString spoken = text.simplified();
    if (spoken.isEmpty()) {
        *error = QStringLiteral("На странице нет текста для чтения.");
        return false;
    }
    speech_->say(spoken);
    return true;
}

void ReadAloud::stop() {
    if (speech_)
        speech_->stop();
}

bool ReadAloud::isSpeaking() const {
    return speech_ && speech_->state() == QTextToSpeech::Speaking;
}
