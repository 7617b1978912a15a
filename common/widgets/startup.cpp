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
          // The list of families fills the font database; measuring a
          // Cyrillic text and a digit in each family resolves its substitute
          // and its fallbacks for both scripts (an empty line edit lays out
          // with the common one), which the database keeps for every
          // thread. (The loaded font files are the thread's own and go with
          // it.)
          QFontDatabase::families();
          for (const QString& family : fontFamilies) {
              QFont font(family);
              font.setPixelSize(11);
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
