#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_event.h"
#include "phone/abschrift/abschrift.h"
#include "phone/mailbox/netz.h"
#include "phone/dienst/wecker.h"

namespace quorvel::config {
class Einstellungen;
}
namespace quorvel::handy::suche {
class Suche;
}
namespace quorvel::handy::geraete {
class Geraeteliste;
}
namespace quorvel::handy::token {
class TokenVerwaltung;
}
namespace quorvel::handy::annahme {
class Annahme;
}
namespace quorvel::handy::empfang {
class HandyEmpfang;
}
namespace quorvel::handy::schluessel {
struct PcSchluessel;
}
namespace quorvel::handy::chat {
class ChatWege;
struct Endpunkte;
}
namespace quorvel::handy::briefkasten {
class Zugang;
class Abholer;
namespace anbieter {
struct AnmeldeOptionen;
}
}  // namespace quorvel::handy::briefkasten
namespace quorvel::handy::relay {
class RelayKopplung;
}

// The phone notes service behind one object: PC key, paired phones, pairing
// codes, the home-network receiver and its announcement, the one acceptance
// chain and store, and the background transcription. Building it only reads
// what is on disk: no key, no file, no port, no thread until it is to listen.
// Qt-free; may include core, platform and the phone modules, never app.
namespace quorvel::handy::dienst {

inline constexpr const char* KONFIG_AKTIV = "handy_aktiv";
inline constexpr const char* KONFIG_PORT = "handy_port";
inline constexpr double STOPP_WARTE = 0.1;

struct DienstOptionen {
  config::Einstellungen* config = nullptr;
  abschrift::Erkenne erkenne{};
  std::function<bool()> diktat_aktiv{};
  std::shared_ptr<abschrift::Sperre> sperre{};
  std::string pc_name{};
  std::string host = "127.0.0.1";
  std::optional<int> port{};
  std::function<void()> bei_aenderung{};
  std::optional<std::vector<std::string>> adressen{};
  double warte_sekunden = 0.5;
  std::shared_ptr<suche::Suche> suche{};
  std::function<std::string(const std::string&)> aufbereite{};
  // Test seams: the timers of the pairing codes and their clock (Unix
  // seconds), the transcription's decoder.
  WeckerFabrik wecker{};
  std::function<double()> code_uhr{};
  std::function<std::vector<float>(const std::filesystem::path&, double)> dekodiere{};
  // The relay's base address (https, no trailing "/"); empty: the built-in
  // one. `relay_anfrage` replaces its HTTP exchange in tests.
  std::string relay_url{};
  std::function<briefkasten::netz::Antwort(std::string_view, std::string_view, const briefkasten::netz::Optionen&)>
      relay_anfrage{};
  // The cloud mailbox: address overrides per provider, the fetchers' pass
  // interval, how the sign-in page is opened (the system browser unless
  // given) and the sign-in itself (the providers' own unless a test gives
  // one).
  std::map<std::string, std::map<std::string, std::string>> bk_endpunkte{};
  double bk_intervall = 60.0;
  std::function<void(const std::string&)> oeffne_browser{};
  std::function<nlohmann::ordered_json(const std::string&, const briefkasten::anbieter::AnmeldeOptionen&)>
      anmelden{};
  // Where the chat paths reach their services; none: the services' own.
  std::shared_ptr<const chat::Endpunkte> chat_endpunkte{};
};

class HandyDienst {
 public:
  explicit HandyDienst(const std::filesystem::path& basis, DienstOptionen optionen = {});
  ~HandyDienst();
  HandyDienst(const HandyDienst&) = delete;
  HandyDienst& operator=(const HandyDienst&) = delete;

  const std::filesystem::path& basis() const { return basis_; }
  std::string host() const;
  const std::string& pc_name() const { return pc_name_; }

  // The real port; at once while listening. Errors of the key store and the
  // receiver pass on.
  int start();
  void stop();
  void host_setzen(const std::string& host);
  void code_widerrufen();
  // Starts listening when needed and opens a fresh one-time code.
  std::string qr_text_neu();
  void pruefe_lauschen();

  // {geraet_id, name, system, gekoppelt}, oldest pairing first; never a key.
  std::vector<nlohmann::ordered_json> geraete() const;
  bool entkoppeln(const std::string& geraet_id);
  // Newest first by "erstellt".
  std::vector<nlohmann::ordered_json> notizen() const;
  bool notiz_loeschen(const std::string& notiz_id);
  bool abschrift_erneut(const std::string& notiz_id);
  bool hat_geraete() const;
  bool laeuft() const;
  int port() const;

  // The relay: one link serves every phone. relay_link_neu blocks on the
  // relay; it raises when the relay cannot be used (SchluesselFehler,
  // BriefkastenFehler, or what start raises).
  std::string relay_link_neu();
  bool relay_starten() noexcept;

  // The cloud mailbox. briefkasten_verbinden blocks until the sign-in ends:
  // call it on a worker. {"ok": true} or {"fehler": key}.
  bool briefkasten_starten() noexcept;
  nlohmann::ordered_json briefkasten_zustand() const;
  nlohmann::ordered_json briefkasten_verbinden(const std::string& kennung = {},
                                               std::optional<double> zeit = std::nullopt);
  // Returns once the running sign-in has ended, at the latest after 2 s.
  void briefkasten_abbrechen();
  void briefkasten_pruefen();
  void briefkasten_trennen();

  // The chat paths. chat_einrichten blocks on the key check: call it on a
  // worker. Its cancel flag, when given, is the caller's, so a cancel that
  // comes before the check even began is not lost.
  bool chat_eingerichtet() const;
  bool chat_starten() noexcept;
  nlohmann::ordered_json chat_einrichten(const std::string& weg, const std::optional<std::string>& token,
                                         std::shared_ptr<std::atomic<bool>> abbruch = nullptr);
  void chat_abbrechen() noexcept;
  void chat_nochmal(const std::string& weg);
  void chat_trennen(const std::string& weg);
  nlohmann::ordered_json chat_zustand(const std::string& weg) const;
  // std::out_of_range for a name that is no chat path.
  void chat_anstossen(const std::string& weg);

  // The shared pieces, for the other roads of the service.
  annahme::Annahme& annahme();
  ablage::Ablage& ablage();
  schluessel::PcSchluessel pc_holen();

 private:
  int port_lesen() const;
  void port_schreiben(int port);
  void suche_anmelden(int port);
  void suche_abmelden();
  void empfang_stoppen();
  void neue_notiz(const ablage::Eintrag& eintrag);
  void melde();
  // The change report for threads that may outlive the service.
  std::function<void()> melder_fn() const;
  nlohmann::ordered_json relay_geheim();
  std::unique_ptr<briefkasten::Briefkasten> relay_kasten_bauen();
  std::unique_ptr<briefkasten::Briefkasten> kasten_bauen();
  void steuer(const std::string& geraet_id, const std::string& anbieter, const std::string& konto,
              std::int64_t erstellt, const std::string& server);
  void relay_sperren(const std::string& k);
  relay::RelayKopplung& relay_kopplung(const nlohmann::ordered_json& geheim);
  bool abholer_starten(briefkasten::Zugang& zugang, std::unique_ptr<briefkasten::Abholer>& abholer,
                       std::function<std::unique_ptr<briefkasten::Briefkasten>()> fabrik, const char* was) noexcept;

  struct Melder;
  std::shared_ptr<Melder> melder_;
  std::filesystem::path basis_;
  DienstOptionen o_;
  std::string host_;
  std::string pc_name_;
  mutable std::recursive_mutex lock_;
  std::unique_ptr<schluessel::PcSchluessel> pc_;
  std::unique_ptr<geraete::Geraeteliste> geraete_;
  std::unique_ptr<token::TokenVerwaltung> tokens_;
  std::shared_ptr<ablage::Ablage> ablage_;
  std::shared_ptr<annahme::Annahme> annahme_;
  std::unique_ptr<abschrift::Abschrift> abschrift_;
  std::unique_ptr<empfang::HandyEmpfang> empfang_;
  std::unique_ptr<Wecker> timer_;
  std::string relay_url_;
  std::unique_ptr<briefkasten::Zugang> relay_zugang_;
  std::unique_ptr<briefkasten::Abholer> relay_abholer_;
  std::unique_ptr<relay::RelayKopplung> relay_kopplung_;
  std::unique_ptr<briefkasten::Zugang> zugang_;
  std::unique_ptr<briefkasten::Abholer> abholer_;
  std::mutex alte_lock_;
  std::vector<std::unique_ptr<briefkasten::Abholer>> alte_abholer_;
  std::atomic<bool> bk_arbeit_{false};
  std::shared_ptr<core::CancelEvent> bk_abbruch_;
  std::uint64_t bk_nr_ = 0;
  std::shared_ptr<core::CancelEvent> bk_ende_;
  std::unique_ptr<chat::ChatWege> chat_;
  mutable std::mutex chat_abbruch_lock_;
  std::shared_ptr<std::atomic<bool>> chat_abbruch_;
};

// The PC's host name, "Quorvel-PC" when it has none.
std::string rechnername();

}  // namespace quorvel::handy::dienst
