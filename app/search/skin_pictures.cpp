/*
 * Paints the program's own pictures with Qt and hands them out as PNG bytes. Each getter encodes
 * its picture on first call into a function-local static and returns that same string afterwards.
 * The details background is pure white outside a rounded panel and drawn without antialiasing, so
 * the colour key meets no blended edge pixels. The close button is cut from that background's
 * corner so the two line up. dress_search_pages gives the main window the back arrow and the
 * spinner.
 */
#include "app/search/skin_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/main_window.h"

namespace app {

namespace {

const QColor panel_colour(0xF7, 0xF5, 0xF2);  // never pure white: white is the colour key
const QColor panel_edge(0xD9, 0xD4, 0xCC);
const QColor cover_shadow(0xE4, 0xDE, 0xD5);
const QColor ink(0x5A, 0x5A, 0x5A);
constexpr int details_width = 512;
constexpr int details_height = 360;
constexpr int corner_radius = 14;

// Encodes into an in-memory buffer, then copies the bytes so the returned string owns them.
std::string to_png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Premultiplied ARGB cleared to transparent: only what is painted later shows.
QImage transparent_image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage details_background() {
    // RGB32 has no alpha channel, so transparency comes only from the white key colour.
    QImage image(details_width, details_height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);  // no blend with the key colour
    QPainterPath panel;
    // One pixel short of the image on each axis, so the 1-pixel edge pen stays inside the 512 by
    // 360 image.
    panel.addRoundedRect(QRectF(0, 0, details_width - 1, details_height - 1), corner_radius,
                         corner_radius);
    painter.fillPath(panel, panel_colour);
    painter.setPen(QPen(panel_edge, 1));
    painter.drawPath(panel);
    painter.fillRect(QRect(29, 21, 116, 156), cover_shadow);  // frame behind "图片框1"
    return image;
}

}  // namespace

const std::string& empty_slot_png() {
    static const std::string png = to_png(transparent_image(1, 1));
    return png;
}

const std::string& details_background_png() {
    static const std::string png = to_png(details_background());
    return png;
}

const std::string& details_close_png() {
    static const std::string png = [] {
        // The button's own corner of the background, so the window's rounded edge stays.
        QImage image = details_background().copy(417, 0, 95, 77);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        // With arm 9 the strokes run from (49,23) to (67,41) and from (49,41) to (67,23).
        const QPointF centre(58, 32);
        constexpr double arm = 9;
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
        return to_png(image);
    }();
    return png;
}

const std::string& back_arrow_png() {
    static const std::string png = [] {
        QImage image = transparent_image(15, 25);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF chevron[] = {{10.5, 5.5}, {4.5, 12.5}, {10.5, 19.5}};
        painter.drawPolyline(chevron, 3);
        return to_png(image);
    }();
    return png;
}

const std::string& busy_spinner_png() {
    static const std::string png = [] {
        QImage image = transparent_image(72, 72);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        constexpr int spokes = 12;
        const double pi = std::acos(-1.0);
        for (int k = 0; k < spokes; ++k) {
            QColor colour(0x00, 0x6C, 0x95);  // the result titles' blue
            // Integer arithmetic: alpha goes 40 at k=0, 59 at k=1, up to 255 at k=11, so the
            // spokes fade around the circle.
            colour.setAlpha(40 + 215 * k / (spokes - 1));
            painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
            const double angle = 2 * pi * k / spokes;
            const QPointF direction(std::cos(angle), std::sin(angle));
            // Each spoke spans radius 16 to 30 from the centre (36,36) of the 72 by 72 image.
            painter.drawLine(QPointF(36, 36) + direction * 16, QPointF(36, 36) + direction * 30);
        }
        return to_png(image);
    }();
    return png;
}

void dress_search_pages() {
    // The number of the window last dressed: the same window is skipped, and a new window number
    // is dressed again.
    static int dressed_window = 0;
    MainWindow* w = main_window();
    if (w == nullptr || w->window->number() == dressed_window) return;
    dressed_window = w->window->number();
    w->back_button->setPicture(back_arrow_png());
    w->busy_picture->setPicture(busy_spinner_png());
}

}  // namespace app
