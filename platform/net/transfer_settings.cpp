/*
 * Keeps one process-wide TransferSettings behind a mutex. Readers get a copy, so a request works
 * from one snapshot even while another thread changes the settings.
 */
#include "platform/net/transfer_settings.h"

#include <mutex>

#include "platform/net/immortal.h"

namespace platform::net {
namespace {

struct Current {
    std::mutex lock;  // guards settings
    TransferSettings settings;
};

// Never destroyed: requests still running at exit read it.
Current& current() {
    static detail::Immortal<Current> instance;
    return instance.get();
}

}  // namespace

TransferSettings transfer_settings() {
    std::lock_guard guard(current().lock);
    return current().settings;
}

void set_transfer_settings(const TransferSettings& settings) {
    std::lock_guard guard(current().lock);
    current().settings = settings;
}

void set_extra_ca_file(const std::string& pem_path) {
    std::lock_guard guard(current().lock);
    // Only the CA file changes; every other setting keeps its current value.
    current().settings.extra_ca_file = pem_path;
}

}  // namespace platform::net
