#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "account/account.h"
#include "account/kontoablage.h"
#include "account/signatur_ring.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "data_folders.h"

// Fresh data folders per test, a signing key of the test's own as the
// server's key ring, and a count of the reads of account.bin.
namespace quorvel::testing {

class Signierer {
 public:
  Signierer() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY* k = nullptr;
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_keygen(ctx.get(), &k);
    key_.reset(k);
  }
  std::string public_b64() const {
    crypto_store::Bytes roh(32);
    std::size_t n = roh.size();
    EVP_PKEY_get_raw_public_key(key_.get(), roh.data(), &n);
    return crypto_store::intern::base64(roh);
  }
  // "<payload>.<signature>", both Base64.
  std::string token(const account::Json& payload) const { return token_roh(payload.dump()); }
  std::string token_roh(const std::string& payload) const {
    const auto daten = crypto_store::intern::bytes(payload);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    crypto_store::Bytes sig(64);
    std::size_t n = sig.size();
    EVP_DigestSign(ctx.get(), sig.data(), &n, daten.data(), daten.size());
    return crypto_store::intern::base64(daten) + "." + crypto_store::intern::base64(sig);
  }

 private:
  struct Frei {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Frei> key_;
};

inline double jetzt_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class KontoTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    signatur_ring::setze_schluessel({server.public_b64()});
    datei_ = kontoablage::ordner() / "account.bin";
    file_ops::set_fault_injector([this](file_ops::Op op, const std::filesystem::path& ziel) {
      if (op == file_ops::Op::Read && ziel == datei_) ++lesungen;
      return std::error_code();
    });
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    signatur_ring::setze_schluessel({});
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }

  const std::filesystem::path& datei() const { return datei_; }

  // A signed-in state of `name` with a token valid for an hour.
  account::AccountState angemeldet(const std::string& name, double exp_ab_jetzt = 3600) const {
    account::AccountState st;
    st.status = "active";
    st.email = name + "@example.org";
    st.access_token = server.token({{"sub", "u-" + name}, {"sid", "s-" + name}, {"exp", jetzt_s() + exp_ab_jetzt}});
    st.refresh_token = "r-" + name;
    return st;
  }

  Signierer server;
  std::atomic<int> lesungen{0};

 private:
  std::filesystem::path datei_;
};

}  // namespace quorvel::testing
