// The block functions are used rather than the EVP interface: EVP pulls the
// provider machinery and the configuration file into every start (megabytes
// linked, milliseconds spent) for one small digest.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

#include "lib/sys/sha256.h"

namespace quelmo::lib::sys {

Sha256Digest Sha256(std::string_view data) {
  Sha256Digest digest{};
  SHA256_CTX ctx;
  if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, data.data(), data.size()) != 1 ||
      SHA256_Final(digest.data(), &ctx) != 1) {
    std::fputs("quelmo: SHA-256 failed\n", stderr);
    std::abort();
  }
  return digest;
}

}  // namespace quelmo::lib::sys
