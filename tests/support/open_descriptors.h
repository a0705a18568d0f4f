#pragma once
// The descriptors this process holds, as the kernel lists them, leaving out the sockets of a
// server that runs in the same process (those bound to its port), so that a test or benchmark
// counts what the client side holds. A descriptor closed while the list is read (the server
// closing its ends) is not counted.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

inline int open_descriptors(int except_server_port = -1) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (errno == EBADF) continue;  // closed since it was listed (the server's)
        } else if (address.ss_family == AF_INET && except_server_port > 0 &&
                   ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port) ==
                       except_server_port) {
            continue;
        }
        ++count;
    }
    return count;
}

}  // namespace test_support
