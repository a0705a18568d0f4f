/*
 * IconList keeps a shared Model holding part layouts keyed by part number, per-item part data and
 * a click handler, and IconListWidget draws that model in a vertical scroll area. Public methods
 * run on the GUI thread through run_on_gui or call_on_gui and change the model. Most then redraw
 * the widget if one exists, laying it out again when layouts or the item count change. The widget
 * turns mouse positions into a 1-based item and part and calls the handler through run_clicked.
 * Painting visits only the rows in view, drawing every layout in part-number order as text, image
 * or progress bar.
 */
#include "platform/gui/icon_list.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <map>
#include <optional>
#include <vector>

#include "platform/gui/control_impl.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image_handles.h"
#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"
#include "platform/gui/widget_util.h"

namespace platform::gui {
namespace {

// Added below the lowest layout bottom to give the item height; empty_item_height is used when no
// layout reaches below 0.
constexpr int item_margin = 6;
constexpr int empty_item_height = 24;
constexpr Colour default_text_colour = 0x000000;
constexpr Colour default_bar_colour = 0x4F9B2B;  // green, 0x00BBGGRR

struct PartData {
    Text text;
    QString shown_text;
    int value = 0;
    QImage image;
    std::optional<Colour> colour;  // the item's own, over the layout's
};

// Precedence: the item's own colour, then the default green for a progress bar (its layout colour
// is never used), then the layout's colour, then black.
Colour colour_of(const PartLayout& layout, const PartData* data) {
    if (data != nullptr && data->colour) return *data->colour;
    if (layout.kind == static_cast<int>(PartKind::progress_bar)) return default_bar_colour;
    return layout.colour.value_or(default_text_colour);
}

}  // namespace

struct IconList::Model {
    std::map<int, PartLayout> layouts;  // by part number
    std::vector<std::map<int, PartData>> items;
    std::function<void(int, int)> clicked;

    // Layouts ending at 40 and 56 give 56 + 6 = 62 px; no layouts give 24 px.
    int item_height() const {
        int bottom = 0;
        for (const auto& [part, layout] : layouts)
            bottom = std::max(bottom, layout.y + layout.height);
        return bottom > 0 ? bottom + item_margin : empty_item_height;
    }
    // Map operator[] creates the part entry on first use, so setters may add parts that have no
    // layout; item numbers outside 1..count and part numbers below 1 give nullptr.
    PartData* part(int item, int part_number) {
        if (item < 1 || item > static_cast<int>(items.size()) || part_number < 1) return nullptr;
        return &items[static_cast<std::size_t>(item - 1)][part_number];
    }
    // Never inserts, so reads of unset parts give nullptr and the callers' defaults.
    const PartData* find(int item, int part_number) const {
        if (item < 1 || item > static_cast<int>(items.size())) return nullptr;
        const auto& parts = items[static_cast<std::size_t>(item - 1)];
        const auto found = parts.find(part_number);
        return found == parts.end() ? nullptr : &found->second;
    }
    // The first part (by number) whose box holds the point; 0 when none does.
    int part_at(QPoint in_item) const {
        // Layouts are visited in ascending part number, so where boxes overlap the lowest number
        // wins.
        for (const auto& [number, layout] : layouts) {
            if (QRect(layout.x, layout.y, layout.width, layout.height).contains(in_item))
                return number;
        }
        return 0;
    }
};

namespace {

void run_clicked(const std::shared_ptr<IconList::Model>& model, int item, int part) {
    // The copy keeps the function alive while it runs, even if it calls onItemClicked and replaces
    // model->clicked.
    auto handler = model->clicked;  // the handler may replace the list's contents
    if (handler) handler(item, part);
}

class IconListWidget : public QAbstractScrollArea {
  public:
    IconListWidget(QWidget* parent, std::shared_ptr<IconList::Model> model)
        : QAbstractScrollArea(parent), model_(std::move(model)) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tracking gives move events with no button pressed, which drive the hover highlight.
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(true);
        QPalette palette = viewport()->palette();
        palette.setColor(QPalette::Window, Qt::white);
        viewport()->setPalette(palette);
        relayout();
    }

    void relayout() {
        // 10 items of 62 px in a 300 px viewport give a range of 0..320, a page step of 300 and a
        // single step of 15.
        const int total = static_cast<int>(model_->items.size()) * model_->item_height();
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
        verticalScrollBar()->setSingleStep(std::max(1, model_->item_height() / 4));
        viewport()->update();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        relayout();
    }
    // Nothing is scrolled pixel-wise; paintEvent redraws from the scroll bar's value.
    void scrollContentsBy(int, int) override { viewport()->update(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int height = model_->item_height();
        const int offset = verticalScrollBar()->value();
        const int count = static_cast<int>(model_->items.size());
        // The loop starts at the first row in view and stops at the first row whose top lies below
        // the viewport.
        const int first = offset / height;
        for (int index = first; index < count && index * height - offset < viewport()->height();
             ++index) {
            const int top = index * height - offset;
            const QRect row(0, top, viewport()->width(), height);
            // hovered_ is a 1-based item number and index is 0-based, hence index + 1; 0 means no
            // row is hovered.
            if (index + 1 == hovered_) painter.fillRect(row, QColor(0xF2, 0xF6, 0xFC));
            painter.setPen(QColor(0xE6, 0xE6, 0xE6));
            painter.drawLine(row.bottomLeft(), row.bottomRight());
            paint_item(painter, model_->items[static_cast<std::size_t>(index)], top);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const int item = item_at(event->position().toPoint().y());
        if (item != hovered_) {
            hovered_ = item;
            viewport()->update();
        }
    }
    void leaveEvent(QEvent*) override {
        hovered_ = 0;
        viewport()->update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QPoint point = event->position().toPoint();
        const int item = item_at(point.y());
        if (item == 0) return;
        // Converts the point to item-local coordinates, the space the layout boxes use; for item 3
        // at 62 px with a scroll of 100, the top is 24, so a click at y 50 becomes 26.
        const int item_top = (item - 1) * model_->item_height() - verticalScrollBar()->value();
        run_clicked(model_, item, model_->part_at(QPoint(point.x(), point.y() - item_top)));
    }

  private:
    int item_at(int y) const {
        // y = 130 with no scroll and 62 px rows gives index 2, so item 3; y >= 0 is checked
        // because division truncates small negative sums toward 0.
        const int index = (y + verticalScrollBar()->value()) / model_->item_height();
        return (y >= 0 && index < static_cast<int>(model_->items.size())) ? index + 1 : 0;
    }

    void paint_item(QPainter& painter, const std::map<int, PartData>& parts, int top) const {
        for (const auto& [number, layout] : model_->layouts) {
            const QRect box(layout.x, top + layout.y, layout.width, layout.height);
            const auto found = parts.find(number);
            const PartData* data = found == parts.end() ? nullptr : &found->second;
            // Any kind other than image or progress bar falls to the default label and is drawn as
            // text.
            switch (static_cast<PartKind>(layout.kind)) {
                case PartKind::image:
                    if (data != nullptr && !data->image.isNull())
                        painter.drawImage(box, data->image);
                    break;
                case PartKind::progress_bar:
                    paint_progress(painter, box, data ? data->value : 0, colour_of(layout, data));
                    break;
                case PartKind::text:
                default:
                    if (data == nullptr || data->shown_text.isEmpty()) break;
                    // Uses the layout's font when it has one, otherwise the widget's font.
                    painter.setFont(layout.font ? make_font(*layout.font) : font());
                    painter.setPen(to_qcolor(colour_of(layout, data)));
                    painter.drawText(
                        box,
                        static_cast<int>(alignment_flags(layout.alignment.value_or(0))) |
                            (layout.word_wrap.value_or(false) ? Qt::TextWordWrap
                                                              : Qt::TextSingleLine),
                        data->shown_text);
                    break;
            }
        }
    }

    static void paint_progress(QPainter& painter, const QRect& box, int value, Colour fill) {
        // The corner radius is half the bar's height, at most 4 px.
        const qreal radius = std::min(box.height(), 8) / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE3, 0xE7, 0xED));
        painter.drawRoundedRect(box, radius, radius);
        // value is clamped to 0..100; a 200 px bar at 37 fills 74 px, and at 150 it fills the
        // whole 200.
        const int filled = box.width() * std::clamp(value, 0, 100) / 100;
        if (filled > 0) {
            painter.setBrush(to_qcolor(fill));
            painter.drawRoundedRect(QRect(box.left(), box.top(), filled, box.height()), radius,
                                    radius);
        }
        painter.setBrush(Qt::NoBrush);
    }

    std::shared_ptr<IconList::Model> model_;
    int hovered_ = 0;
};

}  // namespace

// The Model is created here and later shared with the widget that createWidget makes.
IconList::IconList() : model_(std::make_shared<Model>()) {}

QWidget* IconList::createWidget(QWidget* parent) {
    return new IconListWidget(parent, model_);
}

// The copy has the layouts and the click binding, no items.
std::shared_ptr<Control> IconList::makeCopy() const {
    // A new Model of its own, so items added to either list never show in the other.
    auto copy = std::shared_ptr<IconList>(new IconList());
    copy->model_->layouts = model_->layouts;
    copy->model_->clicked = model_->clicked;
    return copy;
}

namespace {
void redraw(const Control& control, bool relayout) {
    // The cast relies on createWidget having made an IconListWidget; before a widget exists only
    // the model changes.
    auto* list = static_cast<IconListWidget*>(control.widget());
    if (list == nullptr) return;
    if (relayout) {
        list->relayout();
    } else {
        list->viewport()->update();
    }
}
}  // namespace

void IconList::addPartLayout(const PartLayout& layout) {
    // Part numbers below 1 are dropped before anything is sent to the GUI thread.
    if (layout.part < 1) return;
    run_on_gui([&] {
        model_->layouts[layout.part] = layout;
        redraw(*this, true);
    });
}

int IconList::addItem() {
    return call_on_gui([&] {
        model_->items.emplace_back();
        redraw(*this, true);
        // The new size is the new item's 1-based number.
        return static_cast<int>(model_->items.size());
    });
}

int IconList::count() const {
    return call_on_gui([&] { return static_cast<int>(model_->items.size()); });
}

void IconList::clear() {
    run_on_gui([&] {
        model_->items.clear();
        redraw(*this, true);
    });
}

void IconList::setPartText(int item, int part, const Text& text) {
    run_on_gui([&] {
        if (PartData* data = model_->part(item, part)) {
            data->text = text;
            // The QString is stored so that painting needs no conversion.
            data->shown_text = to_qstring(text);
            redraw(*this, false);
        }
    });
}

Text IconList::partText(int item, int part) const {
    return call_on_gui([&] {
        const PartData* data = model_->find(item, part);
        return data ? data->text : Text();
    });
}

void IconList::setPartValue(int item, int part, int value) {
    run_on_gui([&] {
        PartData* data = model_->part(item, part);
        if (data == nullptr) return;
        // The value is always kept, whatever the part's kind.
        data->value = value;
        const auto layout = model_->layouts.find(part);
        // Image handles are resolved now: the item keeps its own (shared) copy of the image. A part
        // without a layout yet may become an image part when the layouts arrive.
        const bool may_be_image = layout == model_->layouts.end() ||
                                  layout->second.kind == static_cast<int>(PartKind::image);
        // Only a value above 0 is resolved to an image; 0, -1 or a part laid out as something
        // other than an image clear it.
        data->image = (may_be_image && value > 0) ? image_for_handle(value) : QImage();
        redraw(*this, false);
    });
}

int IconList::partValue(int item, int part) const {
    return call_on_gui([&] {
        const PartData* data = model_->find(item, part);
        return data ? data->value : 0;
    });
}

void IconList::setPartColour(int item, int part, Colour colour) {
    run_on_gui([&] {
        if (PartData* data = model_->part(item, part)) {
            data->colour = colour;
            redraw(*this, false);
        }
    });
}

Colour IconList::partColour(int item, int part) const {
    return call_on_gui([&] {
        const auto layout = model_->layouts.find(part);
        // A missing layout becomes a default PartLayout (kind text, no colour), so the answer is
        // black unless the item has its own colour.
        const PartLayout drawn = layout == model_->layouts.end() ? PartLayout{} : layout->second;
        return colour_of(drawn, model_->find(item, part));
    });
}

bool IconList::partHasImage(int item, int part) const {
    return call_on_gui([&] {
        const PartData* data = model_->find(item, part);
        // The image exists only if setPartValue resolved one for this part.
        return data != nullptr && !data->image.isNull();
    });
}

void IconList::refresh() {
    run_on_gui([&] { redraw(*this, true); });
}

void IconList::onItemClicked(std::function<void(int item, int part)> handler) {
    // Swapped on the GUI thread, so the handler never changes while a click is dispatched there.
    run_on_gui([&] { model_->clicked = std::move(handler); });
}

void IconList::clickItem(int item, int part) {
    // Goes through run_clicked as a real press does, with item and part passed as given.
    run_on_gui([&] { run_clicked(model_, item, part); });
}

}  // namespace platform::gui
