// A throw-away certificate authority and a loopback server certificate, made at test time.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace standins::tls {

struct Pki {
    std::filesystem::path ca_cert;      // PEM: the authority clients are told to trust
    std::filesystem::path server_cert;  // PEM: for 127.0.0.1, ::1 and localhost, signed by the CA
    std::filesystem::path server_key;   // PEM
};

// Writes ca.pem, server.pem and server.key into `dir` (which must exist).
base::Result<Pki> make_test_pki(const std::filesystem::path& dir);

}  // namespace standins::tls
