// Decoding on a worker ends, without an image, once the worker is asked to stop: a superseded
// page's covers stop costing CPU wherever their decoders are.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/image/decode.h"
#include "platform/threads/workers.h"
#include "test_images.h"

namespace image = platform::image;
namespace threads = platform::threads;

namespace {

// Decodes bytes on a worker that waits, before it starts, until the test has (or has not)
// asked it to stop: the decoders themselves are the only ones left to see the request.
bool decoded_on_worker(const std::string& bytes, bool stop, bool scaled) {
    std::mutex lock;  // guards released and decoded
    std::condition_variable changed;
    bool released = false;
    std::optional<bool> decoded;
    const threads::Handle worker = threads::start_worker_thread([&] {
        {
            std::unique_lock held(lock);
            changed.wait(held, [&] { return released; });
        }
        const bool ok = scaled ? image::decode_scaled(bytes, {110, 150}).has_value()
                               : image::decode(bytes).has_value();
        std::lock_guard done(lock);
        decoded = ok;
    });
    EXPECT_NE(worker, 0);
    if (stop) {
        EXPECT_TRUE(threads::request_stop(worker));
    }
    {
        std::lock_guard release(lock);
        released = true;
    }
    changed.notify_all();
    threads::join(worker);
    std::lock_guard done(lock);
    return decoded.value_or(false);
}

}  // namespace

TEST(DecodeOnAWorker, EndsWithoutAnImageOnceTheWorkerIsAskedToStop) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"baseline JPEG", test_images::patterned_jpeg(300, 200)},
        {"progressive JPEG", test_images::progressive_jpeg(300, 200)},
        {"PNG", test_images::patterned_png({300, 200})},
        {"interlaced PNG", test_images::patterned_png({300, 200, 6, 8, true})},
    };
    for (const auto& c : cases) {
        for (const bool scaled : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scaled ? ", scaled" : ", whole"));
            EXPECT_TRUE(decoded_on_worker(c.bytes, false, scaled));
            EXPECT_FALSE(decoded_on_worker(c.bytes, true, scaled));
        }
    }
}
