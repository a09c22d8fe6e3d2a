#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel_event.h"
#include "phone/mailbox/base.h"
#include "phone/mailbox/netz.h"

// The mailbox on the user's own Nextcloud or ownCloud: WebDAV below
// "/remote.php/dav/files/<nutzer>/Quorvel Notizen/<pc_id>/", with the login
// name and an app password. The object keeps only the finished
// authorization value, never the password itself. Qt-free.
namespace quorvel::handy::briefkasten::nextcloud {

inline constexpr const char* WURZEL = "Quorvel Notizen";
inline constexpr const char* KENNUNG = "nextcloud";

// The address as the user typed it made a base address: trimmed, trailing
// "/" removed, "https://" put in front of an address without a scheme, and
// checked like every request address. "Server fehlt" for nothing at all.
std::string server_normalisieren(std::string_view roh);

// The inbox entries of a PROPFIND multistatus answer: files only, by the
// last segment of their href, percent-decoded. "Nextcloud-Liste: kein XML"
// for a body that is no well-formed XML, or that brings a DOCTYPE (an
// entity could otherwise expand in the parser).
std::vector<Eintrag> eintraege_aus(std::string_view xml);

class Nextcloud final : public Briefkasten {
 public:
  Nextcloud(std::string_view server, std::string nutzer, std::string_view app_passwort, std::string pc_id);

  std::string_view kennung() const override { return KENNUNG; }
  std::vector<Eintrag> liste_eingang() override;
  std::string lade(const Eintrag& eintrag, std::size_t max_bytes) override;
  void loesche(const Eintrag& eintrag) override;
  void lege_quittung(const std::string& notiz_id) override;
  bool pruefe_ordner() override;
  void setze_abbruch(std::function<bool()> abbrechen) override { abbrechen_ = std::move(abbrechen); }

  const std::string server;
  const std::string nutzer;
  const std::string pc_id;

  // A folder or file below the PC's folder, each segment encoded on its own.
  std::string url(const std::vector<std::string>& teile = {}) const;

 private:
  netz::Antwort ruf(std::string_view methode, const std::string& url, std::optional<std::string> daten = std::nullopt,
                    const std::map<std::string, std::string>& header = {},
                    std::size_t max_bytes = netz::MAX_BYTES) const;

  std::string auth_;
  std::function<bool()> abbrechen_;
};

struct LoginOptionen {
  // Shows the login page; the default browser unless given.
  std::function<void(const std::string& url)> open_browser{};
  double timeout = 120.0;
  double intervall = 1.5;
  // Told the login page's address just before the browser opens.
  std::function<void(const std::string& url)> on_url{};
  // Set from another thread, it ends the sign-in; none: nobody cancels.
  const core::CancelEvent* abbruch = nullptr;
  // Monotonic seconds and the pause between polls; the machine's unless a
  // test drives them. `pause` waits up to its seconds and answers whether
  // the sign-in was cancelled meanwhile.
  std::function<double()> uhr{};
  std::function<bool(const core::CancelEvent&, double sekunden)> pause{};
};

// The server's Login Flow v2: the server's login page in the browser, then
// polls until the user granted access. The record {"server", "nutzer",
// "app_passwort"}. The login page and the poll address must be on the typed
// server's scheme, host and port, or the browser is never opened.
nlohmann::ordered_json login_flow(std::string_view server, const LoginOptionen& optionen = {});

}  // namespace quorvel::handy::briefkasten::nextcloud
