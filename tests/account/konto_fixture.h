#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "account/account.h"
#include "account/kontoablage.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "account/zustand_intern.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "data_folders.h"
#include "fake_server/konto_server.h"

// Fresh data folders per test, a signing key of the test's own as the
// server's key ring, and a count of the reads of account.bin.
namespace quorvel::testing {

// The server's key ring of a test.
using Signierer = TestRing;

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
    account::intern::laufzustand_vergessen();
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

  // The server's proof that `subject` accepted the current terms.
  std::string rechtsnachweis(const std::string& subject) const {
    return server.token({{"purpose", "legal-proof"},
                         {"sub", subject},
                         {"accepted_at", 1766000000},
                         {"terms_version", account::legal_acceptance::TERMS_VERSION},
                         {"privacy_version", account::legal_acceptance::PRIVACY_VERSION},
                         {"terms_sha256", account::legal_acceptance::DOCUMENT_HASH_PAIRS().front().first},
                         {"privacy_sha256", account::legal_acceptance::DOCUMENT_HASH_PAIRS().front().second}});
  }

  Signierer server;
  std::atomic<int> lesungen{0};

 private:
  std::filesystem::path datei_;
};

}  // namespace quorvel::testing
