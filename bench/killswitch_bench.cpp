#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "account/signatur_ring.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/crypto_store_intern.h"
#include "core/paths.h"
#include "update/killswitch.h"

// The start path's verdict: one evaluate (settings, one protected file, the
// cached notice with its signature) against its floor, one bare unprotect
// of killswitch.bin plus one Ed25519 verify, in the same run.
namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Bytes = crypto_store::Bytes;

struct Schluessel {
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ~Schluessel() { EVP_PKEY_free(k); }
  std::string public_b64() const {
    Bytes roh(32);
    std::size_t n = roh.size();
    EVP_PKEY_get_raw_public_key(k, roh.data(), &n);
    return crypto_store::intern::base64(roh);
  }
  Bytes signatur(const std::string& daten) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes sig(64);
    std::size_t n = sig.size();
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k);
    EVP_DigestSign(ctx.get(), sig.data(), &n, reinterpret_cast<const unsigned char*>(daten.data()), daten.size());
    return sig;
  }
};

class Umgebung {
 public:
  Umgebung() {
    std::string vorlage = (fs::temp_directory_path() / "quorvel-killswitch-bench-XXXXXX").string();
    wurzel_ = ::mkdtemp(vorlage.data());
    for (const char* name : {"HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "PROGRAMDATA"}) {
      fs::create_directories(wurzel_ / name);
      ::setenv(name, (wurzel_ / name).c_str(), 1);
    }
    paths::nutzerordner_vergessen();
    signatur_ring::setze_schluessel({ring.public_b64()});
    killswitch::setze_schluessel(eigen.public_b64());
    const std::string payload = R"({"purpose":"killswitch","epoch":3,"shattered":["1.0.1"],"forced":["1.0.2"],)"
                                R"("min_supported":"1.0.0","offline_deadline_days":30,"latest":"1.0.70"})";
    const std::string b64 = crypto_store::intern::base64(Bytes(payload.begin(), payload.end()));
    const nlohmann::ordered_json blob{{"payload", b64},
                                      {"sig", crypto_store::intern::base64(ring.signatur(payload))},
                                      {"sig2", crypto_store::intern::base64(eigen.signatur(payload))}};
    std::ofstream(killswitch::_cache_pfad()) << blob.dump();
    killswitch::_set_watermark(cfg, 3, {"1.0.1"});
    payload_ = Bytes(payload.begin(), payload.end());
    sig_ = eigen.signatur(payload);
    roh_schluessel_ = *crypto_store::intern::base64_aus(eigen.public_b64());
  }
  ~Umgebung() {
    std::error_code ec;
    fs::remove_all(wurzel_, ec);
  }

  Schluessel ring, eigen;
  config::Config cfg;
  Bytes payload_, sig_, roh_schluessel_;

 private:
  fs::path wurzel_;
};

Umgebung& umgebung() {
  static Umgebung u;
  return u;
}

void BM_EvaluateOnTheStartPath(benchmark::State& state) {
  auto& u = umgebung();
  for (auto _ : state) {
    signatur_ring::speicher_leeren();  // every start verifies afresh
    benchmark::DoNotOptimize(killswitch::evaluate("1.0.68", u.cfg));
  }
}
BENCHMARK(BM_EvaluateOnTheStartPath);

void BM_BareUnprotectAndOneVerify(benchmark::State& state) {
  auto& u = umgebung();
  std::ifstream in(killswitch::_bin_pfad(), std::ios::binary);
  const std::string roh((std::istreambuf_iterator<char>(in)), {});
  const Bytes blob(roh.begin(), roh.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto_store::dpapi(blob, false, crypto_store::entropy_for("killswitch")));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u.roh_schluessel_.data(), 32), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get());
    benchmark::DoNotOptimize(
        EVP_DigestVerify(ctx.get(), u.sig_.data(), u.sig_.size(), u.payload_.data(), u.payload_.size()));
  }
}
BENCHMARK(BM_BareUnprotectAndOneVerify);

}  // namespace
