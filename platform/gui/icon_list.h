#pragma once
// An icon list: items drawn from per-part layouts in a scrollable view.
//
// A part layout applies to every item, present and future. Item and part numbers count from 1.
// Item height is the lowest bottom of the layouts plus a small margin. Image parts take an
// image handle (ImageGroup::handle; -1 no image): the list keeps its own copy of the image, so
// later changes of the group do not touch items already set.
#include <functional>
#include <optional>

#include "platform/gui/control.h"

namespace platform::gui {

enum class PartKind { text = 0, image = 1, progress_bar = 4 };

struct PartLayout {
    int part = 1;
    int kind = 0;  // a PartKind value: 0 text, 1 image, 4 progress bar
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::optional<bool> word_wrap;  // default off
    std::optional<int> alignment;   // 0..8, row = value / 3, column = value % 3; default 0
    std::optional<Font> font;       // default: the application font
    std::optional<Colour> colour;   // text colour 0x00BBGGRR; default black
};

class IconList : public Control {
  public:
    struct Model;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::icon_list; }

    // Adds (or replaces) the layout of layout.part.
    void addPartLayout(const PartLayout& layout);
    // Appends an empty item; the new number of items (the new item's number).
    int addItem();
    int count() const;
    void clear();
    // Out-of-range items are ignored (reads give the empty text / 0).
    void setPartText(int item, int part, const Text& text);
    Text partText(int item, int part) const;
    // Image parts: an image handle (-1 no image); progress bars: 0..100; others: kept as given.
    void setPartValue(int item, int part, int value);
    int partValue(int item, int part) const;
    // That item's own colour for a part, over the layout's: a text part's text, a progress bar's
    // filled part (green by default). partColour gives the colour the part is drawn in.
    void setPartColour(int item, int part, Colour colour);
    Colour partColour(int item, int part) const;
    // True when the image part of that item shows an image.
    bool partHasImage(int item, int part) const;
    // Lays the list out again and redraws it.
    void refresh();

    // Runs on the GUI thread with the 1-based item and part (0 when the click missed every
    // part's box) of a left click on an item.
    void onItemClicked(std::function<void(int item, int part)> handler);
    // Test hook: as if item/part were clicked.
    void clickItem(int item, int part);

  protected:
    friend class Window;
    IconList();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Model> model_;
};

}  // namespace platform::gui
