#include "test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace net_test {
namespace {

bool run(const std::string& command) {
    // Output is discarded; success means the command exited with status 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TestCertificates make() {
    TestCertificates made;
    std::string pattern = (std::filesystem::temp_directory_path() / "net-test-tls-XXXXXX").string();
    // With no directory, ok stays false and the paths stay unset.
    if (::mkdtemp(pattern.data()) == nullptr) return made;
    made.ca_file = pattern + "/ca.pem";
    const std::string dir = pattern;
    const std::string key_options = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    {
        std::ofstream extensions(dir + "/server.ext");
        extensions << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                      "basicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n";
    }
    // && stops at the first failing step, so ok is true only if the CA, the key with its request,
    // and the CA-signed server certificate were all made.
    made.ok =
        run("openssl req -x509 " + key_options + " -days 2 -subj /CN=net-test-ca" +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign" +
            " -keyout " + dir + "/ca.key -out " + dir + "/ca.pem") &&
        run("openssl req " + key_options + " -subj /CN=127.0.0.1 -keyout " + dir +
            "/server.key -out " + dir + "/server.csr") &&
        run("openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir +
            "/ca.key -CAcreateserial -days 2 -extfile " + dir + "/server.ext -out " + dir +
            "/server.pem");
    made.server_cert = dir + "/server.pem";
    made.server_key = dir + "/server.key";
    return made;
}

}  // namespace

const TestCertificates& test_certificates() {
    struct Holder {
        TestCertificates certificates = make();
        ~Holder() {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(certificates.ca_file).parent_path(),
                                        ignored);
        }
    };
    // Static initialisation is thread-safe and happens once, so every caller shares one set of
    // files.
    static const Holder holder;
    return holder.certificates;
}

}  // namespace net_test
