#include "platform/gui/image_group.h"

#include <gtest/gtest.h>

#include "platform/gui/image_handles.h"
#include "test_images.h"

namespace gui = platform::gui;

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
