// The legal check as the dictation path asks it, beside one bare unprotect
// of the same account.bin: the check must cost little more than reading the
// state it needs.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "account/account.h"
#include "account/dpapi_schutz.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "account/zustand_intern.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "data_folders.h"

namespace {

using namespace quorvel;
namespace la = account::legal_acceptance;

struct Umgebung {
  std::filesystem::path wurzel;
  EVP_PKEY* key = nullptr;
  account::AccountState st;
  std::string roh;

  std::string token(const account::Json& payload) const {
    const auto daten = crypto_store::intern::bytes(payload.dump());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key);
    crypto_store::Bytes sig(64);
    std::size_t n = sig.size();
    EVP_DigestSign(ctx.get(), sig.data(), &n, daten.data(), daten.size());
    return crypto_store::intern::base64(daten) + "." + crypto_store::intern::base64(sig);
  }

  Umgebung() {
    // A throw-away folder the write lock knows as a measurement's own.
    std::string ordner = (std::filesystem::temp_directory_path() / "quorvel-mess-legal-XXXXXX").string();
    if (!::mkdtemp(ordner.data())) throw std::runtime_error("no folder for the bench");
    wurzel = ordner;
    quorvel::testing::point_data_folders_at(wurzel);
    paths::nutzerordner_vergessen();
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_keygen(ctx.get(), &key);
    crypto_store::Bytes pub(32);
    std::size_t n = pub.size();
    EVP_PKEY_get_raw_public_key(key, pub.data(), &n);
    signatur_ring::setze_schluessel({crypto_store::intern::base64(pub)});
    st.status = "active";
    st.email = "bench@example.org";
    st.refresh_token = "r";
    st.access_token = token({{"sub", "u-bench"}, {"sid", "s-bench"}, {"exp", 4102444800.0}});
    const auto [terms, privacy] = la::DOCUMENT_HASH_PAIRS().front();
    st.legal_proof = token({{"purpose", "legal-proof"},
                            {"sub", "u-bench"},
                            {"accepted_at", 1766000000},
                            {"terms_version", la::TERMS_VERSION},
                            {"privacy_version", la::PRIVACY_VERSION},
                            {"terms_sha256", terms},
                            {"privacy_sha256", privacy}});
    account::save_state(st);
    (void)file_ops::read(account::intern::state_path(), roh);
    if (!la::local_access_allowed(&st)) throw std::runtime_error("the bench state does not pass the check");
  }
  ~Umgebung() {
    EVP_PKEY_free(key);
    std::error_code ec;
    std::filesystem::remove_all(wurzel, ec);
  }
};

Umgebung& umgebung() {
  static Umgebung u;
  return u;
}

void BM_LocalAccessAllowedWithState(benchmark::State& state) {
  const auto& st = umgebung().st;
  for (auto _ : state) benchmark::DoNotOptimize(la::local_access_allowed(&st));
}
BENCHMARK(BM_LocalAccessAllowedWithState);

void BM_LocalAccessAllowedReadingTheFile(benchmark::State& state) {
  umgebung();
  for (auto _ : state) benchmark::DoNotOptimize(la::local_access_allowed());
}
BENCHMARK(BM_LocalAccessAllowedReadingTheFile);

void BM_BareUnprotectOfTheSameFile(benchmark::State& state) {
  const std::string& roh = umgebung().roh;
  for (auto _ : state) benchmark::DoNotOptimize(account::geraete_schutz::_entschluessele(roh));
}
BENCHMARK(BM_BareUnprotectOfTheSameFile);

}  // namespace
