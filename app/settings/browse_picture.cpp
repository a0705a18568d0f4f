/*
 * Paints the 30 by 29 button picture with Qt: a rounded grey-edged face, then a two-part folder
 * drawn back first and front over it. browse_folder_png encodes it as PNG on first call and keeps
 * the bytes in a function-local static.
 */
#include "app/settings/browse_picture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

QImage browse_folder_image() {
    constexpr int width = 30;
    constexpr int height = 29;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Button face, drawn like the edit box beside it.
    painter.setPen(QPen(QColor(0xB4, 0xB4, 0xB4), 1));
    painter.setBrush(QColor(0xFA, 0xFA, 0xFA));
    // The 0.5 offsets put the 1-pixel pen on pixel centres, and width - 1 keeps the outline inside
    // the image.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 3, 3);

    // The folder: a tab, then the body.
    const QColor folder_back(0xD9, 0xA4, 0x41);
    const QColor folder_front(0xF2, 0xC2, 0x5C);
    // The folder shapes are filled only, with no outline.
    painter.setPen(Qt::NoPen);
    QPainterPath back;
    // The back part has a tab: it steps from y 8 to 10 between x 12 and 14.
    back.moveTo(6, 8);
    back.lineTo(12, 8);
    back.lineTo(14, 10);
    back.lineTo(24, 10);
    back.lineTo(24, 21);
    back.lineTo(6, 21);
    back.closeSubpath();
    painter.fillPath(back, folder_back);
    QPainterPath front;
    // The front slants from (6,21) up to (8.5,13) and is painted after the back, covering its
    // lower part.
    front.moveTo(6, 21);
    front.lineTo(8.5, 13);
    front.lineTo(26, 13);
    front.lineTo(24, 21);
    front.closeSubpath();
    painter.fillPath(front, folder_front);
    return image;
}

}  // namespace

const std::string& browse_folder_png() {
    static const std::string png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        browse_folder_image().save(&buffer, "PNG");
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }();
    return png;
}

}  // namespace app
