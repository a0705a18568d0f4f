#include "platform/gui/image_group.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "demo/covers.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/image_handles.h"
#include "test_images.h"

namespace gui = platform::gui;
namespace image = platform::image;

TEST(ImageGroup, UncreatedGroupRefusesLoads) {
    gui::ImageGroup group;
    const auto jpeg = test_images::solid_jpeg(8, 8, 1, 2, 3);
    EXPECT_EQ(group.load(jpeg, 1), -1);
    EXPECT_EQ(group.load(jpeg), -1);
    EXPECT_EQ(group.count(), 0);
    EXPECT_FALSE(group.create(0, 10));
    EXPECT_FALSE(group.created());
}

TEST(ImageGroup, ReplaceOrAppendRule) {
    gui::ImageGroup group;
    ASSERT_TRUE(group.create(110, 150));
    const auto red = test_images::solid_jpeg(20, 20, 255, 0, 0);
    const auto green = test_images::half_transparent_png(30, 10, 0, 255, 0);
    const auto blue = test_images::solid_jpeg(300, 400, 0, 0, 255);

    struct Step {
        const std::string* bytes;
        int index;
        int expected_result;
        int expected_count;
    };
    const std::string broken = "definitely not an image";
    const Step steps[] = {
        {&red, 3, 1, 1},      // cover of item 3 arrives first: appended as image 1
        {&green, 1, 1, 1},    // item 1 replaces image 1
        {&blue, 3, 2, 2},     // group holds 1 < 3: appended as 2
        {&red, 3, 3, 3},      // holds 2 < 3: appended as 3
        {&green, 3, 3, 3},    // holds 3: replaces 3
        {&broken, 2, -1, 3},  // no image: unchanged
        {&red, 0, 4, 4},      // index below 1: appended
    };
    for (const auto& step : steps) {
        const int before_handle_2 = group.handle(2);
        EXPECT_EQ(group.load(*step.bytes, step.index), step.expected_result);
        EXPECT_EQ(group.count(), step.expected_count);
        if (step.expected_result == -1) {
            EXPECT_EQ(group.handle(2), before_handle_2);
        }
    }
    EXPECT_EQ(group.load(blue), 5);  // no index: appended
    EXPECT_EQ(group.handle(0), -1);
    EXPECT_EQ(group.handle(6), -1);
    const QImage image = gui::image_for_handle(group.handle(3));
    EXPECT_EQ(image.size(), QSize(110, 150));  // every image scaled to the group's size
    EXPECT_EQ(gui::image_for_handle(-1).isNull(), true);
}

TEST(ImageGroup, HandlesAreReleasedOnReplaceCreateAndDestroy) {
    const int before = gui::registered_image_count();
    {
        gui::ImageGroup group;
        group.create(55, 74);
        const auto jpeg = test_images::solid_jpeg(10, 10, 9, 9, 9);
        group.load(jpeg, 1);
        group.load(jpeg, 2);
        const int old_handle = group.handle(1);
        group.load(jpeg, 1);
        EXPECT_NE(group.handle(1), old_handle);
        EXPECT_TRUE(gui::image_for_handle(old_handle).isNull());
        EXPECT_EQ(gui::registered_image_count(), before + 2);
        group.create(55, 74);  // emptied
        EXPECT_EQ(group.count(), 0);
        EXPECT_EQ(gui::registered_image_count(), before);
        group.load(jpeg);
        group.destroy();
        EXPECT_EQ(group.load(jpeg), -1);
        EXPECT_EQ(gui::registered_image_count(), before);
        group.create(1, 1);
        group.load(jpeg);
    }
    EXPECT_EQ(gui::registered_image_count(), before);  // released by the destructor
}

// A worker scales outside the owner's lock and stores under it: the same image as a load, and
// nothing stored that is not at the group's size.
TEST(ImageGroup, ScaleThenStoreIsALoad) {
    gui::ImageGroup group;
    const auto cover = test_images::half_transparent_png(300, 400, 0, 128, 255);
    const QImage scaled = gui::ImageGroup::scale(cover, 110, 150);
    EXPECT_EQ(group.store(scaled), -1);  // not created
    ASSERT_TRUE(group.create(110, 150));
    EXPECT_EQ(group.store(scaled), 1);
    EXPECT_EQ(group.load(cover), 2);
    EXPECT_EQ(gui::image_for_handle(group.handle(1)), gui::image_for_handle(group.handle(2)));
    EXPECT_EQ(group.store(QImage()), -1);
    EXPECT_EQ(group.store(gui::ImageGroup::scale(cover, 55, 74), 1), -1);
    EXPECT_TRUE(gui::ImageGroup::scale("not an image", 110, 150).isNull());
    EXPECT_EQ(group.count(), 2);
}

// GIF, BMP and ICO are decoded whole: a cover of a real size shows (as its PNG twin would), one
// that declares more pixels than a cover ever has is refused, in the group and the picture box.
TEST(ImageGroup, WholeDecodedFormatsShowUpToTheirPixelBound) {
    const auto bmp = [](int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "BMP");
        return bytes.toStdString();
    };
    const struct {
        const char* name;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"gif cover", demo::cover_gif(9, 1), true},
        {"gif 1000 x 1500", demo::cover_gif(9, 2, 1000, 1500), true},
        {"gif declaring 5600 x 5600", demo::oversized_gif(5600, 5600), false},
        {"gif declaring 2001 x 2000", demo::oversized_gif(2001, 2000), false},
        {"bmp 1000 x 1500", bmp(1000, 1500), true},
        {"bmp 2001 x 2000", bmp(2001, 2000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_EQ(!gui::ImageGroup::scale(c.bytes, 110, 150).isNull(), c.shown);
        EXPECT_EQ(!gui::decode_image(c.bytes).isNull(), c.shown);
        EXPECT_EQ(!gui::decode_scaled_image(c.bytes, {220, 300}, image::Fit::shrink_only).isNull(),
                  c.shown);
    }
    // The same pattern as GIF and as PNG gives the same picture, scaled or as it stands.
    const std::string gif = demo::cover_gif(9, 1), png = demo::cover_png(9, 1);
    EXPECT_EQ(gui::ImageGroup::scale(gif, 110, 150), gui::ImageGroup::scale(png, 110, 150));
    EXPECT_EQ(gui::ImageGroup::scale(gif, 55, 74), gui::ImageGroup::scale(png, 55, 74));
    EXPECT_EQ(gui::decode_scaled_image(gif, {220, 300}, image::Fit::shrink_only).size(),
              QSize(110, 150));
}
