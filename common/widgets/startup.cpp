#include "common/widgets/startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QTranslator>

namespace tb {

StartWarmUp::StartWarmUp(const QStringList& fontFamilies)
    : thread_(QThread::create([fontFamilies] {
          // The list of families fills the font database. Measuring a
          // Cyrillic text and a digit resolves a font's substitute and its
          // fallbacks for both scripts (an empty line edit lays out with the
          // common one), upright and italic (the frame's titles), which the
          // database keeps for every thread. The application's own font
          // comes first: a control has it until its font is set. (The loaded
          // font files are the thread's own and go with it.)
          QFontDatabase::families();
          QList<QFont> fonts{QFont()};
          for (const QString& family : fontFamilies) {
              for (const bool italic : {false, true}) {
                  QFont font(family);
                  font.setPixelSize(11);
                  font.setItalic(italic);
                  fonts << font;
              }
          }
          for (const QFont& font : fonts) {
              const QFontMetrics metrics(font);
              metrics.horizontalAdvance(QStringLiteral("Абв"));
              metrics.horizontalAdvance(QStringLiteral("0"));
          }
      })) {
    thread_->start();
}

StartWarmUp::~StartWarmUp() {
    wait();
}

void StartWarmUp::wait() {
    thread_->wait();
}

void installRussianTranslations() {
    if (!QCoreApplication::instance())
        return;
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const char* catalog : {"qtbase_ru", "qtwebengine_ru"}) {
        for (const QString& folder : folders) {
            const QString file =
                folder + QLatin1Char('/') + QLatin1String(catalog) + QStringLiteral(".qm");
            if (!QFileInfo::exists(file))
                continue;
            auto* translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(file)) {
                QCoreApplication::installTranslator(translator);
                break;
            }
            delete translator;
        }
    }
}

}  // namespace tb
