#pragma once
// Splits a URL into the host, port and path a request needs, by fixed textual rules.
#include "webaccess/types.h"

namespace webaccess {

Text header_value(const Text& line);
Text url_host(const Text& url, bool main_domain_only = false, bool keep_port = false);
int url_port(const Text& url);
Text url_path(const Text& url);

}  // namespace webaccess
