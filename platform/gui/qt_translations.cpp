#include "platform/gui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform::gui {
namespace {

struct QtText {
    const char* context;
    const char* source;
    const char16_t* chinese;
};

// The file types that Qt's file model shows (any disambiguation: the same word everywhere).
constexpr QtText missing_texts[] = {
    {"QAbstractFileIconProvider", "Folder", u"文件夹"},
    {"QAbstractFileIconProvider", "Drive", u"驱动器"},
    {"QAbstractFileIconProvider", "Shortcut", u"快捷方式"},
    {"QAbstractFileIconProvider", "File", u"文件"},
    {"QAbstractFileIconProvider", "Unknown", u"未知"},
};

class MissingQtTexts : public QTranslator {
  public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        for (const QtText& text : missing_texts) {
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0) {
                return QString::fromUtf16(text.chinese);
            }
        }
        return {};  // null: the next translator is asked
    }
};

}  // namespace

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

std::unique_ptr<QTranslator> install_missing_qt_texts() {
    auto translator = std::make_unique<MissingQtTexts>();
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

}  // namespace platform::gui
