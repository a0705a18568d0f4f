#include "platform/net/request.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/net/request_flags.h"
#include "platform/net/transfer.h"
#include "platform/net/transfer_settings.h"
#include "platform/threads/workers.h"

namespace platform::net {
namespace {

constexpr long max_redirects = 10;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The block's lines in order. An "Expect:" line of our own keeps libcurl from adding one to a
// large POST; an empty value only removes libcurl's header, nothing goes on the wire for it.
Slist header_list(std::string_view block, bool& ok) {
    Slist list;
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            ok = false;
            return;
        }
        static_cast<void>(list.release());
        list.reset(grown);
    };
    std::size_t at = 0;
    while (at <= block.size()) {
        std::size_t end = block.find("\r\n", at);
        if (end == std::string_view::npos) end = block.size();
        const std::string line(block.substr(at, end - at));
        if (!line.empty() && line.find('\0') == std::string::npos) append(line);
        at = end + 2;
    }
    bool has_expect = false;
    for (curl_slist* item = list.get(); item != nullptr; item = item->next) {
        if (strncasecmp(item->data, "Expect:", 7) == 0) has_expect = true;
    }
    if (!has_expect) append("Expect:");
    return list;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<detail::Transfer*>(user);
    const size_t bytes = size * count;
    std::string& body = transfer->body;
    if (body.size() + bytes > transfer->max_body) return 0;  // fails the transfer
    if (body.size() + bytes > body.capacity()) {
        // Room for the announced length at once, else doubling; never beyond the limit, so that
        // a body costs at most the limit while it arrives.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        std::size_t room = std::max(body.size() + bytes, 2 * body.capacity());
        if (announced > 0) room = std::max(room, static_cast<std::size_t>(announced));
        body.reserve(std::min(room, transfer->max_body));
    }
    body.append(data, bytes);
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<detail::Transfer*>(user);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // Every response (redirects, interim answers, a proxy's tunnel reply) starts with its
    // status line; only the last response's headers are kept.
    if (line.substr(0, 5) == "HTTP/") transfer->headers.clear();
    if (transfer->headers.size() + bytes > transfer->max_body) return 0;
    transfer->headers.append(line);
    return bytes;
}

// Ends the transfer on the worker's stop request, and when no byte has moved either way for the
// stall limit. libcurl's own low-speed check averages over its last few seconds, so after a
// burst it starts counting only once that average has fallen, some seconds late; this check
// counts from the last byte.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    if (platform::threads::stop_requested()) return 1;
    auto* transfer = static_cast<detail::Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (down + up != transfer->moved) {
        transfer->moved = down + up;
        transfer->last_moved = now;
        return 0;
    }
    if (now - transfer->last_moved < transfer->stall_limit) return 0;
    transfer->error =
        "stalled: nothing moved for " + std::to_string(transfer->stall_limit.count()) + " ms";
    return 1;
}

}  // namespace

Request::Request(const Key&, std::unique_ptr<detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}

Request::~Request() = default;

void Request::limit_body(std::size_t max_bytes) {
    transfer_->body_limit = max_bytes;
}

bool Request::send(std::string_view header_block, std::string_view body) {
    detail::Transfer& t = *transfer_;
    if (t.sent) return false;
    t.sent = true;
    if (!t.url) {
        t.error = "host name cannot be used";
        return false;
    }
    const TransferSettings settings = transfer_settings();
    t.max_body = std::min(settings.max_body_bytes, t.body_limit.value_or(settings.max_body_bytes));
    CURL* h = t.easy.get();

    bool headers_ok = true;
    const Slist headers = header_list(header_block, headers_ok);
    if (!headers_ok) {
        t.error = "out of memory";
        return false;
    }

    const bool plain = (t.flags & request_flags::secure) == 0;
    const bool follow = (t.flags & request_flags::no_auto_redirect) == 0;
    const bool to_https = !plain || (t.flags & request_flags::ignore_redirect_to_https) != 0;

    curl_easy_setopt(h, CURLOPT_SHARE, detail::shared_store());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, t.url->c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (!t.agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, t.agent.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, to_https ? "http,https" : "http");
    // An empty file name starts the cookie engine on the shared store without reading a file.
    if (t.cookie_engine) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    if (t.proxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, t.proxy->c_str());  // empty: none, not even env
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");              // our list has no bypass
    }
    if (!settings.extra_ca_file.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, settings.extra_ca_file.c_str());
    }
    // A handle keeps one connection, the one the pool counts it for.
    curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
    if (!settings.reuse_connections) {
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    }

    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    // A steady drip passes both stall checks; only the whole-transfer limit ends it.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::chrono::milliseconds::rep>(
                         1, settings.whole_transfer_limit.count())));
    t.stall_limit = std::max(settings.stall_limit, std::chrono::milliseconds(1));
    t.moved = 0;
    t.last_moved = std::chrono::steady_clock::now();
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(
        h, CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::max<std::chrono::milliseconds::rep>(
            1, std::chrono::ceil<std::chrono::seconds>(settings.stall_limit).count())));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_body));

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error_buffer.data());

    static constexpr char no_body[] = "";
    const bool post = t.verb == "POST";
    if (post || !body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? no_body : body.data());
    }
    if (!post && t.verb != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, t.verb.c_str());
    } else if (!post && !body.empty()) {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");  // a GET that carries a body
    }

    const CURLcode result = curl_easy_perform(h);
    // The list and the body die with this call; the handle must not point at them.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

    if (result != CURLE_OK) {
        if (t.error.empty()) {
            t.error =
                t.error_buffer[0] != '\0' ? t.error_buffer.data() : curl_easy_strerror(result);
        }
        t.body.clear();
        t.headers.clear();
        return false;
    }
    t.answered = true;
    return true;
}

std::size_t Request::read(char* buffer, std::size_t size) {
    detail::Transfer& t = *transfer_;
    if (!t.answered || t.read_at >= t.body.size()) return 0;
    const std::size_t n = std::min(size, t.body.size() - t.read_at);
    std::memcpy(buffer, t.body.data() + t.read_at, n);
    t.read_at += n;
    return n;
}

std::string Request::take_body() {
    detail::Transfer& t = *transfer_;
    std::string rest;
    if (t.answered && t.read_at < t.body.size()) {
        rest = t.read_at == 0 ? std::move(t.body) : t.body.substr(t.read_at);
    }
    t.body = std::string();
    t.read_at = 0;
    return rest;
}

std::optional<std::string> Request::raw_headers() const {
    if (!transfer_->answered) return std::nullopt;
    return transfer_->headers;
}

std::string Request::error() const {
    return transfer_->error;
}

}  // namespace platform::net
