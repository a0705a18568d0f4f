#pragma once
// Internal: a process-wide object that is never destroyed. Workers may still be inside a
// request while the process exits; the transport's shared state must outlive them.
#include <new>
#include <utility>

namespace platform::net::detail {

template <class T>
class Immortal {
  public:
    template <class... Args>
    explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform::net::detail
