#pragma once
// One complete HTTP request per call, returning the body as GBK text or as raw bytes.
// A failure is never an exception: it gives empty text or empty bytes.
#include <cstddef>
#include <optional>
#include <string_view>

#include "webaccess/types.h"

namespace webaccess {

// The eleven parameters of a request. In/out and out members are written back by the call.
struct HttpRequestOptions {
    Text url;
    std::optional<int> method;  // 1 POST; any other non-zero value: GET with a body
    Text post_text;
    std::optional<Text> cookies;  // given (even empty): our own list, not the store
    Text received_cookies;        // out
    Text extra_headers;           // in/out: the header block as sent
    Text redirect_target;         // out; not cleared at the start of a call
    bool no_redirect = false;
    Bytes post_bytes;           // in/out
    std::optional<Text> proxy;  // "http=" + proxy
    Text raw_headers;           // out
    // Beyond the eleven: a larger body fails the request (not given: the transport's limit).
    std::optional<std::size_t> max_body;
};

extern const char* const default_user_agent;

// The text routine reads the body in the charset the page is in (page_charset.h: a byte-order
// mark, the Content-Type header, a meta declaration, else the bytes) and converts it to GBK; a
// malformed sequence costs its own character only. The status is not examined: an error page
// comes back as content (response_status tells the callers that care).
Text http_request_text(HttpRequestOptions& options);
Bytes http_request_bytes(HttpRequestOptions& options);
// The form every caller of the program uses: the URL alone.
Text http_request_text(const Text& url);
Bytes http_request_bytes(const Text& url);

// From a `raw_headers` block (the final answer's, after redirects): the status code, 0 when no
// answer arrived; and the trimmed value of the first header line of that name (any letter
// case), empty when there is none.
int response_status(const Text& raw_headers);
Text response_header(const Text& raw_headers, std::string_view name);

}  // namespace webaccess
