#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTextToSpeech;

// Reads a text aloud through the system's speech service (Qt TextToSpeech:
// speech-dispatcher on Linux), in a Russian voice where one is installed.
// Without a speech engine, or with one that fails to start, start() says why
// in Russian instead.
class ReadAloud : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoEngine =
        QStringLiteral("Чтение вслух недоступно: на компьютере не установлена служба речи.");

    // engine: the engine by name; empty: the platform's default.
    explicit ReadAloud(const QString& engine = QString(), QObject* parent = nullptr);
    ~ReadAloud() override;

    // Begins reading text; false with *error set when nothing can be read.
    bool start(const QString& text, QString* error);
    void stop();
    bool isSpeaking() const;

signals:
    void speakingChanged(bool speaking);

private:
    QString engine_;
    std::unique_ptr<QTextToSpeech> speech_;
};
