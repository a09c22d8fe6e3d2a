#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "phone/ablage/ablage.h"
#include "phone/annahme/annahme.h"
#include "phone/handy/geraete.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/token.h"

namespace quorvel::platform::net {
class HttpServer;
struct Anfrage;
class Verbindung;
}  // namespace quorvel::platform::net

// The home-network receiver: a small HTTP/1.1 server through which a phone
// asks who listens here ("/v1/hallo"), pairs with the QR code's one-time
// token ("/v1/koppeln") and delivers envelopes ("/v1/notiz") into the one
// acceptance chain. Security comes from the envelope, not the transport.
// Bounded: a few connections, a budget for bodies in flight, a deadline per
// request. Qt-free; may include core, platform and the phone modules.
namespace quorvel::handy::empfang {

inline constexpr std::size_t MAX_KOPPELN_KOERPER = 4096;
inline constexpr int ANFRAGE_TIMEOUT = 60;
inline constexpr int KOPPELN_JE_FENSTER = 20;
inline constexpr double KOPPELN_FENSTER_SEKUNDEN = 600;
inline constexpr double PORT_GEDULD = 2.0;

struct EmpfangOptionen {
  std::string pc_name = "Quorvel-PC";
  std::string host = "127.0.0.1";
  int port = 0;
  annahme::NeueNotiz callback{};
  std::function<void(int gewuenscht, int echt)> bei_portwechsel{};
  std::function<void(const geraete::Geraet&)> bei_gekoppelt{};
  int notizen_je_stunde = annahme::NOTIZEN_JE_STUNDE;
  int koppeln_je_fenster = KOPPELN_JE_FENSTER;
  std::function<double()> uhr{};
  // Shared with the other roads when given; the receiver's own otherwise.
  std::shared_ptr<ablage::Ablage> ablage{};
  std::shared_ptr<annahme::Annahme> annahme{};
  annahme::BeiSteuer bei_steuer{};
  double port_geduld = PORT_GEDULD;
  // The bounds of one receiver.
  std::size_t max_verbindungen = 16;
  std::size_t koerper_budget = 96u << 20;  // bytes of bodies read at once
  std::chrono::milliseconds zeitlimit{ANFRAGE_TIMEOUT * 1000};
  std::chrono::milliseconds anfrage_frist{15 * 60 * 1000};
};

class HandyEmpfang {
 public:
  HandyEmpfang(const std::filesystem::path& basis, schluessel::PcSchluessel pc, geraete::Geraeteliste& geraete,
               token::TokenVerwaltung& tokens, EmpfangOptionen optionen = {});
  ~HandyEmpfang();
  HandyEmpfang(const HandyEmpfang&) = delete;
  HandyEmpfang& operator=(const HandyEmpfang&) = delete;

  // The port really bound; while running, the port at once. Raises
  // std::system_error when no port can be had; nothing changes then.
  int start();
  // Stops listening and ends open connections; again or before a start:
  // nothing.
  void stop();
  bool laeuft() const;
  int port() const;
  bool port_gewechselt() const;
  bool sollte_lauschen();

  // Takes effect for the next new note.
  void setze_callback(annahme::NeueNotiz callback);

  ablage::Ablage& ablage() { return *ablage_; }
  annahme::Annahme& annahme() { return *annahme_; }
  annahme::Bremse& bremse_fuer(const std::string& geraet_id) { return annahme_->bremse_fuer(geraet_id); }
  annahme::Bremse& koppeln_bremse() { return *koppeln_bremse_; }
  // Bytes of bodies being read or handled right now.
  std::size_t koerper_im_flug() const { return im_flug_->load(); }

 private:
  struct Handler;
  std::unique_ptr<platform::net::HttpServer> baue_server(int port);
  std::unique_ptr<platform::net::HttpServer> warte_auf_port(int wunsch);

  std::filesystem::path basis_;
  schluessel::PcSchluessel pc_;
  geraete::Geraeteliste& geraete_;
  token::TokenVerwaltung& tokens_;
  EmpfangOptionen optionen_;
  int port_;
  bool port_gewechselt_ = false;
  std::shared_ptr<ablage::Ablage> ablage_;
  std::shared_ptr<annahme::Annahme> annahme_;
  std::shared_ptr<annahme::Bremse> koppeln_bremse_;
  std::shared_ptr<std::mutex> callback_lock_;
  std::shared_ptr<annahme::NeueNotiz> callback_;
  std::shared_ptr<std::atomic<std::size_t>> im_flug_;
  std::unique_ptr<platform::net::HttpServer> server_;
};

}  // namespace quorvel::handy::empfang
