#pragma once
// Flags of one request, numbered as the platform's request API numbers them.
#include <cstdint>

namespace platform::net::request_flags {

inline constexpr std::uint32_t reload = 0x80000000u;   // always from the server (no cache here)
inline constexpr std::uint32_t need_file = 0x10u;      // no effect: nothing is cached to disk
inline constexpr std::uint32_t no_cookies = 0x80000u;  // the shared cookie store stays out
inline constexpr std::uint32_t no_auto_redirect = 0x200000u;  // a redirect answer is the result
inline constexpr std::uint32_t secure = 0x800000u;            // TLS, certificate verified
// Lets a plain request follow a redirect to an https address.
inline constexpr std::uint32_t ignore_redirect_to_https = 0x4000u;

}  // namespace platform::net::request_flags
