#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phone/abschrift/abschrift.h"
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
  std::unique_ptr<chat::ChatWege> chat_;
  mutable std::mutex chat_abbruch_lock_;
  std::shared_ptr<std::atomic<bool>> chat_abbruch_;
};

// The PC's host name, "Quorvel-PC" when it has none.
std::string rechnername();

}  // namespace quorvel::handy::dienst
