#include "fake_server/konto_server.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/crypto_store_intern.h"

namespace quorvel::testing {
namespace {

std::string b64(const std::string& bytes) {
  return crypto_store::intern::base64(crypto_store::intern::bytes(bytes));
}

double maschinenzeit() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool gleich_ohne_fall(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

struct TestRing::Schluessel {
  EVP_PKEY* pkey = nullptr;
};

TestRing::TestRing() : schluessel_(std::make_unique<Schluessel>()) {
  schluessel_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!schluessel_->pkey) throw std::runtime_error("no Ed25519 key");
}

TestRing::~TestRing() { EVP_PKEY_free(schluessel_->pkey); }

std::string TestRing::public_b64() const {
  std::string roh(32, '\0');
  std::size_t laenge = roh.size();
  EVP_PKEY_get_raw_public_key(schluessel_->pkey, reinterpret_cast<unsigned char*>(roh.data()), &laenge);
  roh.resize(laenge);
  return b64(roh);
}

std::string TestRing::token_roh(const std::string& payload) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string sig(64, '\0');
  std::size_t laenge = sig.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, schluessel_->pkey) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &laenge,
                     reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  sig.resize(laenge);
  return b64(payload) + "." + b64(sig);
}

std::string TestRing::zugang(const std::string& sub, const std::string& sid, double exp,
                             const nlohmann::ordered_json& extra) const {
  nlohmann::ordered_json p{{"sub", sub}, {"sid", sid}, {"typ", "access"}, {"exp", exp}};
  for (const auto& [k, v] : extra.items()) p[k] = v;
  return token(p);
}

FakeKontoServer::Skript FakeKontoServer::json(int status, const nlohmann::json& body) {
  Skript s;
  s.status = status;
  s.body = body.dump();
  return s;
}

FakeKontoServer::Skript FakeKontoServer::text(int status, std::string body, std::string content_type) {
  Skript s;
  s.status = status;
  s.body = std::move(body);
  s.content_type = std::move(content_type);
  return s;
}

FakeKontoServer::Skript FakeKontoServer::umleitung(const std::string& ziel) {
  Skript s = text(302, "", "text/plain");
  s.kopf.emplace_back("Location", ziel);
  return s;
}

FakeKontoServer::Skript FakeKontoServer::abbruch() {
  Skript s;
  s.abbrechen = true;
  return s;
}

FakeKontoServer::Skript FakeKontoServer::langsam(Skript s) {
  s.halten = true;
  return s;
}

std::optional<std::string> FakeKontoServer::Anfrage::kopfwert(const std::string& name) const {
  for (const auto& [n, w] : kopf) {
    if (gleich_ohne_fall(n, name)) return w;
  }
  return std::nullopt;
}

FakeKontoServer::FakeKontoServer() : server_(std::make_unique<httplib::Server>()) {
  auto bearbeiten = [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(sperre_);
      if (std::find(uebergangen_.begin(), uebergangen_.end(), req.path) != uebergangen_.end()) {
        res.status = 404;
        res.set_content(R"({"code": "unknown_endpoint"})", "application/json");
        return;
      }
    }
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    Anfrage anfrage{req.path, body, req.get_header_value("Authorization"), req.method, {}, {}, req.body};
    const auto frage = req.target.find('?');
    if (frage != std::string::npos) anfrage.anfrage = req.target.substr(frage + 1);
    for (const auto& [n, w] : req.headers) anfrage.kopf.emplace_back(n, w);
    std::function<void(const Anfrage&)> pruefung;
    {
      std::lock_guard lock(sperre_);
      pruefung = pruefung_;
    }
    if (pruefung) pruefung(anfrage);
    std::string art;
    std::optional<Skript> skript;
    {
      std::unique_lock lock(sperre_);
      anfragen_.push_back(anfrage);
      cv_.notify_all();
      cv_.wait(lock, [&] { return !angehalten_ || (angehalten_pfad_ && *angehalten_pfad_ != req.path); });
      skript = naechstes_skript(req.path);
      if (!skript) art = naechste();
    }
    if (skript) {
      if (skript->halten) {
        std::unique_lock lock(sperre_);
        cv_.wait(lock, [this] { return beendet_; });
      }
      res.status = skript->status;
      for (const auto& [n, w] : skript->kopf) res.set_header(n, w);
      if (skript->abbrechen) {
        res.set_content_provider(100, "application/json",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      }
      res.set_content(skript->body, skript->content_type);
      return;
    }
    if (req.path == "/refresh") {
      int status = 200;
      const nlohmann::json antwort = drehen(body, status);
      res.status = status;
      res.set_content(antwort.dump(), "application/json");
      return;
    }
    if (req.path != "/leaderboard/ingest" && req.path != "/leaderboard/activity" && req.path != "/update/bericht") {
      res.status = 404;
      res.set_content(R"({"code": "unknown_endpoint"})", "application/json");
      return;
    }
    if (art == "500") {
      res.status = 500;
      return;
    }
    if (art == "rechtsstand") {
      res.status = 403;
      res.set_content(R"({"code": "legal_acceptance_required", "error": "legal acceptance required"})",
                      "application/json");
      return;
    }
    if (art == "ok_falsch") {
      res.set_content(R"({"ok": false})", "application/json");
      return;
    }
    if (art == "kein_objekt") {
      res.set_content("[]", "application/json");
      return;
    }
    nlohmann::json antwort{{"ok", true}};
    if (req.path == "/leaderboard/ingest" && body.is_object()) {
      const std::string id = body.value("report_id", "");
      std::lock_guard lock(sperre_);
      const bool doppelt = !id.empty() && std::find(gebucht_.begin(), gebucht_.end(), id) != gebucht_.end();
      if (!doppelt) gebucht_.push_back(id);
      if (art == "verloren") {
        res.status = 500;
        return;
      }
      const long long woerter = body.value("words", 0LL);
      antwort["deduped"] = doppelt;
      antwort["added"] = doppelt ? 0 : (art == "gekappt" ? std::min(40LL, woerter) : woerter);
      if (art == "gekappt") antwort["capped"] = true;
    }
    res.set_content(antwort.dump(), "application/json");
  };
  server_->Get(".*", bearbeiten);
  server_->Post(".*", bearbeiten);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeKontoServer::~FakeKontoServer() {
  {
    std::lock_guard lock(sperre_);
    beendet_ = true;
  }
  loslassen();
  // A stop before the accept loop runs would be lost, and the join would hang.
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string FakeKontoServer::basis() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeKontoServer::antworten(std::vector<std::string> folge) {
  std::lock_guard lock(sperre_);
  folge_.assign(folge.begin(), folge.end());
}

std::string FakeKontoServer::naechste() {
  if (folge_.empty()) return "ok";
  std::string art = folge_.front();
  folge_.pop_front();
  return art;
}

void FakeKontoServer::skript(const std::string& pfad, std::vector<Skript> folge) {
  std::lock_guard lock(sperre_);
  skripte_[pfad].assign(folge.begin(), folge.end());
}

void FakeKontoServer::uebergehen(const std::string& pfad) {
  std::lock_guard lock(sperre_);
  uebergangen_.push_back(pfad);
}

std::optional<FakeKontoServer::Skript> FakeKontoServer::naechstes_skript(const std::string& pfad) {
  const auto it = skripte_.find(pfad);
  if (it == skripte_.end() || it->second.empty()) return std::nullopt;
  Skript s = std::move(it->second.front());
  it->second.pop_front();
  return s;
}

const TestRing& FakeKontoServer::ring() const { return ring_; }

void FakeKontoServer::sitzung(const std::string& refresh, const std::string& sub, const std::string& sid,
                              const std::string& email) {
  std::lock_guard lock(sperre_);
  sitzungen_[refresh] = {sub, sid, email};
}

std::string FakeKontoServer::aktuelles_refresh(const std::string& sid) const {
  std::lock_guard lock(sperre_);
  for (const auto& [refresh, s] : sitzungen_) {
    if (s.sid == sid) return refresh;
  }
  return {};
}

void FakeKontoServer::setze_wanduhr(std::function<double()> jetzt) {
  std::lock_guard lock(sperre_);
  wanduhr_ = std::move(jetzt);
}

nlohmann::json FakeKontoServer::drehen(const nlohmann::json& body, int& status) {
  std::lock_guard lock(sperre_);
  const std::string refresh = body.is_object() ? body.value("refresh", "") : "";
  const std::string naechstes = body.is_object() ? body.value("next_refresh", "") : "";
  const auto it = sitzungen_.find(refresh);
  if (refresh.empty() || it == sitzungen_.end() || naechstes.empty()) {
    status = 401;
    return {{"code", refresh.empty() ? "no_refresh_token" : "session_invalid"}};
  }
  const Sitzung s = it->second;
  sitzungen_.erase(it);
  sitzungen_[naechstes] = s;
  const double jetzt = wanduhr_ ? wanduhr_() : maschinenzeit();
  nlohmann::json antwort{{"access", ring_.zugang(s.sub, s.sid, jetzt + 900.0)}, {"refresh", naechstes}};
  if (!s.email.empty()) antwort["email"] = s.email;
  return antwort;
}

void FakeKontoServer::anhalten(std::optional<std::string> pfad) {
  std::lock_guard lock(sperre_);
  angehalten_ = true;
  angehalten_pfad_ = std::move(pfad);
}

void FakeKontoServer::loslassen() {
  {
    std::lock_guard lock(sperre_);
    angehalten_ = false;
  }
  cv_.notify_all();
}

void FakeKontoServer::bei_anfrage(std::function<void(const Anfrage&)> pruefung) {
  std::lock_guard lock(sperre_);
  pruefung_ = std::move(pruefung);
}

std::vector<FakeKontoServer::Anfrage> FakeKontoServer::anfragen() const {
  std::lock_guard lock(sperre_);
  return anfragen_;
}

bool FakeKontoServer::warte_auf(std::size_t anzahl) const {
  std::unique_lock lock(sperre_);
  return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return anfragen_.size() >= anzahl; });
}

}  // namespace quorvel::testing
