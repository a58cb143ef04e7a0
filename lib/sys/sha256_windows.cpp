/*
 * Computes SHA-256 through the Windows CNG API. Algorithm opens a provider and Hash creates a hash
 * object from it; each wrapper closes its handle in its destructor, and because hash is declared
 * after alg in Sha256 it is destroyed first. Any failing status prints a message and aborts
 * instead of returning.
 */
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lib/sys/sha256.h"

namespace quelmo::lib::sys {

namespace {

[[noreturn]] void Fail() {
  std::fputs("quelmo: SHA-256 failed\n", stderr);
  std::abort();
}

class Algorithm {
 public:
  Algorithm() {
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      Fail();
    }
  }
  ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Hash {
 public:
  explicit Hash(const Algorithm& alg) {
    if (!BCRYPT_SUCCESS(BCryptCreateHash(alg.get(), &handle_, nullptr, 0, nullptr, 0, 0))) {
      Fail();
    }
  }
  ~Hash() { BCryptDestroyHash(handle_); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  Algorithm alg;
  Hash hash(alg);
  // The API takes 32-bit lengths.
  while (!data.empty()) {
    // Input goes in pieces of at most 1 GiB: 2.5 GiB is hashed as 1 GiB, 1 GiB, then 0.5 GiB.
    ULONG n = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
    // The API's data parameter is not const, hence the cast.
    if (!BCRYPT_SUCCESS(BCryptHashData(
            hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0))) {
      Fail();
    }
    data.remove_prefix(n);
  }
  Sha256Digest digest{};
  // Empty input skips the loop and still finishes with the digest of no bytes; the buffer is
  // exactly 32 bytes.
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.data(), digest.size(), 0))) Fail();
  return digest;
}

}  // namespace quelmo::lib::sys
