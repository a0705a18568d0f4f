/*
 * Maps the Windows CJK face names that forms use onto installed Noto CJK faces.
 * install_font_substitutions does this through Qt's global font substitutions and makes a 12-pixel
 * Noto sans face the application font. make_font builds each form font with an explicit family
 * list that ends in the sans face. mapping_for is the lookup table behind make_font, and it
 * matches face names exactly, case included.
 */
#include "platform/gui/fonts.h"

#include <QApplication>
#include <QStringList>
#include <cmath>

#include "platform/gui/text_convert.h"

namespace platform::gui {
namespace {

const QString sans = QStringLiteral("Noto Sans CJK SC");
const QString serif = QStringLiteral("Noto Serif CJK SC");

struct FaceMapping {
    QString face;
    QString family;
    QFont::Weight weight;
};

// The Windows faces the forms name, on the installed Noto CJK faces. The Light weight falls back
// to Regular where only Regular and Bold are installed.
const FaceMapping* mapping_for(const QString& face) {
    // Exact matches only: "microsoft yahei" finds no entry, so make_font keeps it as given with
    // the sans fallback behind it.
    static const FaceMapping mappings[] = {
        {QStringLiteral(u"微软雅黑 Light"), sans, QFont::Light},
        {QStringLiteral(u"微软雅黑"), sans, QFont::Normal},
        {QStringLiteral("Microsoft YaHei Light"), sans, QFont::Light},
        {QStringLiteral("Microsoft YaHei"), sans, QFont::Normal},
        {QStringLiteral(u"宋体"), serif, QFont::Normal},
        {QStringLiteral(u"新宋体"), serif, QFont::Normal},
        {QStringLiteral("SimSun"), serif, QFont::Normal},
        {QStringLiteral(u"黑体"), sans, QFont::Normal},
        {QStringLiteral("SimHei"), sans, QFont::Normal},
    };
    for (const auto& mapping : mappings) {
        if (mapping.face == face) return &mapping;
    }
    return nullptr;
}

}  // namespace

void install_font_substitutions() {
    const QStringList faces = {QStringLiteral(u"微软雅黑 Light"),
                               QStringLiteral(u"微软雅黑"),
                               QStringLiteral("Microsoft YaHei Light"),
                               QStringLiteral("Microsoft YaHei"),
                               QStringLiteral(u"黑体"),
                               QStringLiteral("SimHei")};
    // Faces of the sans kind try sans first, then serif.
    for (const auto& face : faces) QFont::insertSubstitutions(face, {sans, serif});
    for (const auto& face :
         {QStringLiteral(u"宋体"), QStringLiteral(u"新宋体"), QStringLiteral("SimSun")}) {
        // The Song faces try serif first, then sans.
        QFont::insertSubstitutions(face, {serif, sans});
    }
    QFont app_font(sans);
    app_font.setPixelSize(12);
    QApplication::setFont(app_font);
}

QFont make_font(const Font& font) {
    const QString face = to_qstring(font.face);
    QFont result;
    if (const auto* mapping = mapping_for(face)) {
        // The mapped Noto family comes first, with sans as the fallback, at the table's weight; a
        // Light entry asks for QFont::Light.
        result.setFamilies({mapping->family, sans});
        result.setWeight(mapping->weight);
    } else if (!face.isEmpty()) {
        result.setFamilies({face, sans});
    } else {
        result.setFamilies({sans});
    }
    // Bold overrides the mapped weight, so "微软雅黑 Light" with bold is drawn Bold.
    if (font.bold) result.setWeight(QFont::Bold);
    // Sizes are taken as pixels and raised to at least 1, so a size of 0 or below becomes 1 px.
    result.setPixelSize(std::max(1, font.size));
    return result;
}

}  // namespace platform::gui
