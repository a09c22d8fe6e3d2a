#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QObject;

// Makes the one speaker bridge of a main bridge object and wires it to the
// program: the session library under the app data folder, the cloud way
// with the signed-in account's consent and key, the dictation state, the
// interface texts and language. The main bridge object is read only
// through its Qt members (state, uiLanguage, tr, hatText), so nothing here
// links the window.
namespace quorvel::sprecher::qt {

class SprecherBruecke;

using Schluessel = std::function<std::optional<std::string>()>;

struct Anhang {
  // Empty: the application's data folder.
  std::filesystem::path appdata;
  // The model choice's consent check; empty: the feature's own consent file.
  std::function<bool(std::string_view funktion, std::string_view anbieter)> cloud_erlaubt;
  // The reader of the user's own OpenAI key for a main bridge object;
  // empty: no key store is reachable and the cloud start says so.
  std::function<Schluessel(QObject& backend)> schluessel_von;
  // The account id of whoever is signed in now; empty: _konto_von.
  std::function<std::string()> konto;
};

// Interface thread. The same bridge on every later call for that object.
SprecherBruecke* bruecke_anhaengen(QObject& backend, const Anhang& anhang = {});

// The adapters over a main bridge object; none raises. The dictation test
// reads a copy of the state kept current by the state's change signal, so
// a computing thread may call it while the interface changes the state.
std::function<bool()> _diktat_aktiv_von(QObject& backend);
std::function<QString(const QString& key, const QString& rueckfall)> _uebersetzen_von(QObject& backend);
std::function<QString()> _sprache_von(QObject& backend);
// The account key of the signed-in account, or the empty text.
std::string _konto_von();

}  // namespace quorvel::sprecher::qt
