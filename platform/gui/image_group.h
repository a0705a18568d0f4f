#pragma once
// A group of images of one fixed size, addressed from 1, handing out image handles.
//
// Not synchronised: the owner guards a group shared by threads with its own lock. Decoding runs
// on the calling thread (no GUI round trip); scale() lets a worker decode outside that lock and
// hold it only to store() the result. Handles are process-wide and stay valid while the image is
// in a group; an icon list copies the image when given the handle.
#include <QImage>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::gui {

class ImageGroup {
  public:
    ImageGroup() = default;  // not created yet: loads fail
    ~ImageGroup();
    ImageGroup(const ImageGroup&) = delete;
    ImageGroup& operator=(const ImageGroup&) = delete;

    // Empties the group and fixes the size every image loaded later is scaled to. False for a
    // size below 1.
    bool create(int width, int height);
    // Decodes bytes (JPEG, PNG, BMP, GIF, ICO) and scales them to the group's size. With index i:
    // replaces image i when the group holds at least i images, else appends. Without: appends.
    // The 1-based index the image now has, or -1 when the bytes are no image or the group is not
    // created (the group is then unchanged).
    int load(std::string_view bytes, std::optional<int> index = std::nullopt);
    // The decoding and scaling of load(), for a group of that size, on the calling thread: a
    // null image when the bytes are no image.
    static QImage scale(std::string_view bytes, int width, int height);
    // The storing of load(), for an image that scale() made at the group's size; -1 (the group
    // unchanged) for a null image, an image of another size or a group not created.
    int store(const QImage& scaled, std::optional<int> index = std::nullopt);
    // The handle of image index, or -1 when the group holds fewer images (or index < 1).
    int handle(int index) const;
    int count() const { return static_cast<int>(handles_.size()); }
    bool created() const { return width_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Releases the images; the group is uncreated again (loads fail until create()).
    void destroy();

  private:
    void release_all();
    int width_ = 0;
    int height_ = 0;
    std::vector<int> handles_;
};

}  // namespace platform::gui
