/*
 * Shows a picture stretched to the control's box, with an optional background colour and a
 * left-click handler. The control and its PictureWidget share one Settings object. Setters change
 * it on the GUI thread and call update(), and the next paintEvent draws from it. setPicture
 * decodes the bytes on the caller's thread, scaled to the box in device pixels, and only moves the
 * finished QImage across. makeCopy gives the copy its own Settings, so later changes to either
 * control don't reach the other.
 */
#include "platform/gui/picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/gui/control_impl.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/marshal.h"
#include "platform/gui/widget_util.h"

namespace platform::gui {

// Written and read only inside GUI-thread calls, or by the widget's own event handlers.
struct Picture::Settings {
    Bytes bytes;  // empty when no picture is shown
    QImage image;
    // nullopt leaves the rect unpainted.
    std::optional<Colour> background;
    std::function<void(MousePress)> pressed;
};

namespace {

class PictureWidget : public QWidget {
  public:
    PictureWidget(QWidget* parent, std::shared_ptr<Picture::Settings> settings)
        : QWidget(parent), settings_(std::move(settings)) {}

  protected:
    // Draws the background first, then the image into the whole rect, so the image ignores its own
    // aspect ratio.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (settings_->background) painter.fillRect(rect(), to_qcolor(*settings_->background));
        if (!settings_->image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), settings_->image);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons go to the base class, which lets the press go on to the parent.
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        auto settings = settings_;  // the handler may destroy this widget's window
        if (settings->pressed) settings->pressed(mouse_press(*event));
    }

  private:
    std::shared_ptr<Picture::Settings> settings_;
};

}  // namespace

Picture::Picture() : settings_(std::make_shared<Settings>()) {}

QWidget* Picture::createWidget(QWidget* parent) {
    return new PictureWidget(parent, settings_);
}

std::shared_ptr<Control> Picture::makeCopy() const {
    auto copy = std::shared_ptr<Picture>(new Picture());
    // Deep copy of every field, including the pressed handler. The copy's widget, made later by
    // createWidget, shares this new object.
    copy->settings_ = std::make_shared<Settings>(*settings_);
    return copy;
}

bool Picture::setPicture(const Bytes& bytes) {
    // Decoded on the calling thread, so that a worker's large cover never holds up the GUI
    // thread; only the finished image is handed over. The picture is stretched to the box, so a
    // larger one is shrunk while it is decoded to the box's size in device pixels.
    const Rect box = geometry();
    // Falls back to 1.0 before the widget exists, and never goes below 1, so the decode target is
    // never smaller than the box.
    const double ratio = std::max(1.0, call_on_gui([&] {
                                      const QWidget* picture = widget();
                                      return picture ? picture->devicePixelRatioF() : 1.0;
                                  }));
    // Example: a 100x80 box at ratio 1.5 gives 150x120. ceil rounds 100.4 up to 101, so the image
    // is never smaller than the pixels it fills.
    const image::Size device_box{static_cast<int>(std::ceil(box.width * ratio)),
                                 static_cast<int>(std::ceil(box.height * ratio))};
    // A box with no size yet (width or height 0) decodes at the picture's natural size;
    // shrink_only never enlarges a small picture.
    QImage image = device_box.width > 0 && device_box.height > 0
                       ? decode_scaled_image(bytes, device_box, image::Fit::shrink_only)
                       : decode_image(bytes);
    const bool shown = !image.isNull();
    // A failed decode also replaces the previous image with a null one, so unreadable bytes clear
    // the picture shown. Bytes are kept only when they decoded, which makes picture() return empty
    // in that case.
    const bool handed_over = run_on_gui([&] {
        settings_->image = std::move(image);
        settings_->bytes = shown ? bytes : Bytes();
        if (auto* picture = widget()) picture->update();
    });
    // False when the bytes didn't decode, or when run_on_gui reports that the hand-over did not
    // run.
    return handed_over && shown;
}

Bytes Picture::picture() const {
    return call_on_gui([&] { return settings_->bytes; });
}

bool Picture::hasPicture() const {
    // Answers from the decoded image, not from the stored bytes.
    return call_on_gui([&] { return !settings_->image.isNull(); });
}

void Picture::setBackgroundColor(std::optional<Colour> colour) {
    run_on_gui([&] {
        settings_->background = colour;
        if (auto* picture = widget()) picture->update();
    });
}

void Picture::onLeftButtonPressed(std::function<void(MousePress)> handler) {
    // Read by mousePressEvent at each later left press.
    run_on_gui([&] { settings_->pressed = std::move(handler); });
}

}  // namespace platform::gui
