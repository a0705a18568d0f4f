// The apartment count that stands in for COM initialisation: nested per thread, like
// CoInitialize and CoUninitialize, so every holder can check that it stays balanced.
#include "webaccess/regex_object.h"

namespace webaccess {

namespace {
thread_local int apartment_depth = 0;
}  // namespace

void init_com() { ++apartment_depth; }

void uninit_com() {
    if (apartment_depth > 0) --apartment_depth;
}

int com_depth() { return apartment_depth; }

}  // namespace webaccess
