#include "platform/gui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform::gui {

QString qt_chinese_translations_file() {
    // By its full name: a load by locale would follow the environment's language instead.
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

std::unique_ptr<QTranslator> install_qt_translations(const QString& catalogue_file) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue_file)) return nullptr;
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

}  // namespace platform::gui
