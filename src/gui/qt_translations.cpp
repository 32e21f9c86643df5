#include "qt_translations.h"

#include "log.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace velnarod::gui {
namespace {

// Catalogue language code -> the suffix of Qt's translation files.
QString qtLocaleOf(const std::string& language) {
    return language == "zh_CN" ? QStringLiteral("zh_CN") : QString();
}

bool loadFirst(QTranslator& translator, const QString& locale) {
    const QString name = QStringLiteral("qtbase_") + locale;
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        if (translator.load(name, folder)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void applyQtLanguage(const std::string& language) {
    // One translator at a time, owned by the application (so it goes with
    // it), replaced on every change of language.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString locale = qtLocaleOf(language);
    if (locale.isEmpty()) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!loadFirst(*translator, locale)) {
        log::printf("Qt's translations for %v not found", language);
        return;
    }
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
}

}  // namespace velnarod::gui
