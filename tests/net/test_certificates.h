#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1, made with the
// openssl command-line tool in a temporary folder the first time they are asked for.
#include <string>

namespace net_test {

struct TestCertificates {
    bool ok = false;
    std::string ca_file;      // PEM of the authority
    std::string server_cert;  // PEM, signed by the authority, for IP 127.0.0.1 and localhost
    std::string server_key;
};

const TestCertificates& test_certificates();

}  // namespace net_test
