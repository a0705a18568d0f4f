#include "platform/net/transfer_settings.h"

#include <mutex>

namespace platform::net {
namespace {

std::mutex settings_lock;
TransferSettings current;

}  // namespace

TransferSettings transfer_settings() {
    std::lock_guard guard(settings_lock);
    return current;
}

void set_transfer_settings(const TransferSettings& settings) {
    std::lock_guard guard(settings_lock);
    current = settings;
}

void set_extra_ca_file(const std::string& pem_path) {
    std::lock_guard guard(settings_lock);
    current.extra_ca_file = pem_path;
}

}  // namespace platform::net
