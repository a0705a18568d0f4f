#pragma once
// Shared value types of the web access toolkit.
#include <string>
#include <vector>

namespace webaccess {

// A GBK byte string; the empty text stands for "none" and for a failed fetch.
using Text = std::string;
// A counted byte sequence (response bodies, images); may hold zero bytes.
using Bytes = std::string;
// A growable array of texts; the routines that name indices count them from 1.
using TextArray = std::vector<Text>;

}  // namespace webaccess
