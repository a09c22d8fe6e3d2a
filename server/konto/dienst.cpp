#include "konto/dienst.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/http_server.h"
#include "konto/rechtstexte.h"

namespace quorvel::konto {

void log(const std::string& zeile) { std::fprintf(stderr, "%s\n", zeile.c_str()); }

namespace {

bool ist_loopback(const std::string& adresse) {
  in_addr v4{};
  if (inet_pton(AF_INET, adresse.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return adresse == "::1" || adresse == "localhost";
}

int64_t systemzeit() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void schreiben(httplib::Response& res, const Antwort& antwort) {
  res.status = antwort.status;
  if (antwort.body.contains("retry_after") && antwort.body["retry_after"].is_number())
    res.set_header("Retry-After", std::to_string(antwort.body["retry_after"].get<int64_t>()));
  res.set_content(antwort.body.dump(), "application/json");
}

void bedienen(Kontext& k, const Pfad& p, const httplib::Request& req, const std::string& body, httplib::Response& res) {
  Antwort antwort;
  try {
    Anfrage a;
    auto koerper = eingabe::koerper(body, p.max_koerper);
    if (auto* f = std::get_if<eingabe::Fehler>(&koerper)) {
      schreiben(res, fehler(f->status, f->code));
      return;
    }
    a.body = std::move(std::get<nlohmann::json>(koerper));
    // A GET carries its members in the query.
    if (req.method == "GET")
      for (const auto& [name, wert] : req.params) a.body[name] = wert;
    const auto& auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) a.bearer = auth.substr(7);
    a.ip = req.remote_addr;
    a.sprache = req.get_param_value("lang");
    a.sync_proof = req.get_header_value("X-Sync-Proof");
    a.diagnose_proof = req.get_header_value("X-Diagnostic-Proof");
    if (req.matches.size() > 1) a.pfad_teil = req.matches[1];
    antwort = p.handler(k, a);
  } catch (const speicher::SpeicherFehler& f) {
    log(f.what());
    antwort = fehler(503, "internal");
    antwort.body["retry_after"] = 5;
  } catch (const std::exception& f) {
    log(std::string("[konto] request failed: ") + f.what());
    antwort = fehler(500, "internal");
  }
  schreiben(res, antwort);
}

}  // namespace

void pfade_einrichten(HttpServer& s, Kontext& k, const std::vector<Pfad>& alle) {
  // The library's one cap is the largest of all paths'; each path refuses a
  // larger declared body from the head (its bound below) and keeps at most
  // its own cap of a body that comes without a length.
  size_t groesste = eingabe::MAX_KOERPER;
  for (const auto& p : alle) groesste = std::max(groesste, p.max_koerper);
  s.set_payload_max_length(groesste);
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* code = res.status == 404 ? "unknown_endpoint" : res.status == 413 ? "too_much_data" : "bad_data";
    res.set_content(nlohmann::json{{"code", code}}.dump(), "application/json");
  });
  for (const auto& p : alle) {
    s.koerper_grenze(p.methode, p.muster, p.max_koerper);
    if (std::string_view(p.methode) == "GET") {
      s.Get(p.muster, [&k, p](const httplib::Request& req, httplib::Response& res) { bedienen(k, p, req, req.body, res); });
      continue;
    }
    s.Post(p.muster, [&k, p](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lesen) {
      // A body is one JSON text, never form parts.
      if (req.is_multipart_form_data()) {
        schreiben(res, fehler(400, "bad_data"));
        return;
      }
      std::string body;
      bool zu_gross = false;
      const bool gelesen = lesen([&](const char* daten, size_t n) {
        if (!zu_gross && body.size() + n > p.max_koerper) {
          zu_gross = true;
          std::string().swap(body);
        }
        if (!zu_gross) body.append(daten, n);
        return true;
      });
      // The library stopped at its own cap or at a broken body.
      if (!gelesen) {
        schreiben(res, res.status == 413 ? fehler(413, "too_much_data") : fehler(400, "bad_data"));
        return;
      }
      if (zu_gross) {
        schreiben(res, fehler(413, "too_much_data"));
        return;
      }
      bedienen(k, p, req, body, res);
    });
  }
}

struct Dienst::Impl {
  Kontext k;
  std::unique_ptr<HttpServer> server;
  std::thread faden;
  std::thread kehrer;
  std::mutex mutex;
  std::condition_variable halt;
  bool angehalten = false;
  std::atomic<bool> beendet = false;
  int port = 0;

  explicit Impl(Einstellungen e)
      : k{e, speicher::oeffnen(e.speicher_ort, e.datenordner), Schluesselring::laden(e.datenordner / "signatur.key"),
          Post(e), "", Postfach::laden(e.datenordner / "postfach.key"), {}, {}} {}

  void einrichten() {
    auto& s = *server;
    std::vector<Pfad> alle;
    for (auto liste : {pfade_anmeldung(), pfade_recht(), pfade_konto(), pfade_sync(), pfade_google(), pfade_rangliste(),
                       pfade_battle(), pfade_update(), pfade_zahlen(), pfade_diagnose(), pfade_feedback()})
      alle.insert(alle.end(), liste.begin(), liste.end());
    pfade_einrichten(s, k, alle);
    pfade_handy_einrichten(s, k);
    pfade_notizen_einrichten(s, k);
    s.Get(R"((/de)?/legal/[a-z0-9-]+\.html)", [](const httplib::Request& req, httplib::Response& res) {
      if (auto seite = recht::seite(req.path)) {
        res.set_content(std::string(*seite), "text/html; charset=utf-8");
      } else {
        res.status = 404;
      }
    });
  }

  void loeschen() {
    for (const auto& id : k.db->faellige_loeschungen(k.jetzt())) {
      k.db->konto_entfernen(id);
      log("[konto] due deletion carried out");
    }
  }

  void kehren() {
    std::unique_lock lock(mutex);
    while (!angehalten) {
      lock.unlock();
      try {
        loeschen();
      } catch (const std::exception& f) {
        log(f.what());
      }
      lock.lock();
      halt.wait_for(lock, std::chrono::seconds(60), [this] { return angehalten; });
    }
  }
};

Dienst::Dienst(Einstellungen e) {
  if (!e.uhr) e.uhr = systemzeit;
  const bool tls = !e.zertifikat.empty() && !e.tls_schluessel.empty();
  if (!tls && !ist_loopback(e.adresse))
    throw std::runtime_error("[konto] plain HTTP is served on a loopback address only; give a certificate and key");
  // Unchecked addresses are for a service nobody else can reach.
  if (e.sofort_bestaetigen && !ist_loopback(e.adresse))
    throw std::runtime_error("[konto] addresses are confirmed at once on a loopback service only");
  std::filesystem::create_directories(e.datenordner);
  // Key, database and outbox are the service's alone.
  std::filesystem::permissions(e.datenordner, std::filesystem::perms::owner_all);
  impl_ = std::make_unique<Impl>(std::move(e));
  const auto& k = impl_->k.e;
  HttpGrenzen grenzen;
  grenzen.kopf_frist_ms = k.kopf_frist_ms;
  grenzen.je_adresse = k.verbindungen_je_adresse;
  impl_->server = tls ? std::make_unique<HttpServer>(grenzen, k.zertifikat, k.tls_schluessel)
                      : std::make_unique<HttpServer>(grenzen);
  impl_->einrichten();
}

Dienst::~Dienst() { anhalten(); }

int Dienst::starten() {
  auto& i = *impl_;
  i.port = i.server->binden(i.k.e.adresse, i.k.e.port);
  if (i.port <= 0) throw std::runtime_error("[konto] cannot listen on the address given");
  const bool tls = !i.k.e.zertifikat.empty();
  const std::string host = i.k.e.adresse.find(':') != std::string::npos ? "[" + i.k.e.adresse + "]" : i.k.e.adresse;
  i.k.basis = i.k.e.basis.empty() ? (tls ? "https://" : "http://") + host + ":" + std::to_string(i.port) : i.k.e.basis;
  i.faden = std::thread([&i] {
    i.server->listen_after_bind();
    i.beendet = true;
  });
  // stop() before the accept loop runs would be lost and leave the thread
  // waiting forever; the loop sets the flag first thing.
  while (!i.server->is_running() && !i.beendet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  i.kehrer = std::thread([&i] { i.kehren(); });
  return i.port;
}

void Dienst::anhalten() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->angehalten = true;
  }
  impl_->halt.notify_all();
  impl_->server->stop();
  if (impl_->faden.joinable()) impl_->faden.join();
  impl_->server->anhalten();
  if (impl_->kehrer.joinable()) impl_->kehrer.join();
}

int Dienst::port() const { return impl_->port; }
std::string Dienst::basis() const { return impl_->k.basis; }
std::vector<std::string> Dienst::oeffentliche_schluessel() const { return impl_->k.ring.oeffentliche_b64(); }

void Dienst::faellige_loeschen() { impl_->loeschen(); }

}  // namespace quorvel::konto
