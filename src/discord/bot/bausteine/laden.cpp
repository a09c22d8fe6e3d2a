#include "discord/bot/bausteine/laden.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/cancel_event.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/modelle.h"
#include "discord/bot_kern/entpacken.h"
#include "models/downloader/fehler.h"
#include "models/downloader/fortschritt.h"
#include "models/engine_provision/engine_provision.h"
#include "models/qwen_provision/installation/installation.h"

namespace quorvel::discord_bot::bausteine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using fehler::DiscordBotFehler;

constexpr const char* KAPUTT = "Ein Download ist beschädigt angekommen. Versuche es noch einmal.";

std::string text_von(const Json& ki, const char* feld) {
  return ki.is_object() && ki.contains(feld) && ki[feld].is_string() ? ki[feld].get<std::string>() : std::string();
}

void hole(const LadeOptionen& o, const std::string& url, const fs::path& ziel, const std::optional<std::string>& sha,
          std::int64_t groesse, const SchrittMeldung& cb) {
  // A pin this build does not know is never requested.
  if (!sha || sha->empty()) throw DiscordBotFehler("paket_fehlt", "Dieser Baustein ist noch nicht zum Herunterladen freigegeben.");
  fs::create_directories(ziel.parent_path());
  downloader::Optionen d;
  d.sha256 = sha;
  if (groesse > 0) d.expected_size = groesse;
  d.progress.report = [cb](std::int64_t done, std::int64_t total) { cb(done, total); };
  if (o.download) {
    o.download(url, ziel.string(), d);
  } else {
    downloader::download(url, ziel.string(), d);
  }
}

// Downloads an archive into the scratch folder and unpacks it in place of
// `ziel`; the archive stays for a transfer-free retry when unpacking fails.
void zip_laden(const Bausteine& b, const LadeOptionen& o, const std::string& url, const std::optional<std::string>& sha,
               std::int64_t groesse, const fs::path& ziel, const std::function<void(double)>& cb,
               const core::CancelEvent& abbruch, bool abstreifen, std::int64_t max_bytes) {
  const auto archiv = b.pfade().bausteine() / "_laden" / (ziel.filename().string() + ".zip");
  hole(o, url, archiv, sha, groesse, [&](std::int64_t done, std::int64_t total) {
    cb(static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(total, 1)) * 0.9);
  });
  entpacken::Optionen e;
  e.abbruch = &abbruch;
  e.fortschritt = [&](double a) { cb(0.9 + 0.1 * a); };
  e.max_bytes = max_bytes;
  e.oberste_ebene_abstreifen = abstreifen;
  entpacken::entpacke_atomar(archiv, ziel, e, sha && !sha->empty() ? *sha : "unbekannt");
  std::error_code ec;
  fs::remove(archiv, ec);
}

std::string gb_text(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1073741824.0);
  std::string s = text;
  for (auto& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

}  // namespace

DiscordBotFehler fehler_aus(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const DiscordBotFehler& f) {
    return f;
  } catch (const entpacken::Abbruch&) {
    return DiscordBotFehler("abgebrochen", "Das Laden wurde abgebrochen.");
  } catch (const std::exception& x) {
    const auto grund = downloader::grund_von(x);
    if (grund == downloader::GRUND_PLATTE_VOLL) {
      const auto [noetig, frei] = downloader::platzbedarf(x);
      const auto fehlt = std::max<std::int64_t>(noetig - frei, 0);
      std::string satz = "Auf dem Laufwerk ist zu wenig Platz frei.";
      if (fehlt > 0) satz += " Es fehlen etwa " + gb_text(fehlt) + " GB.";
      return DiscordBotFehler("platz", satz);
    }
    if (auto* s = dynamic_cast<const std::system_error*>(&x); s && s->code() == std::errc::no_space_on_device) {
      return DiscordBotFehler("platz", "Auf dem Laufwerk ist zu wenig Platz frei.");
    }
    if (grund == downloader::GRUND_BESCHAEDIGT || grund == downloader::GRUND_UNVOLLSTAENDIG) {
      return DiscordBotFehler("pruefsumme", KAPUTT);
    }
    if (grund == downloader::GRUND_NETZ) {
      return DiscordBotFehler("netz", "Die Internetverbindung ist weg oder zu schwach. Prüfe sie und versuche es noch einmal.");
    }
    if (grund == downloader::GRUND_SERVER || grund == downloader::GRUND_NICHT_DA || grund == downloader::GRUND_ABGELEHNT) {
      return DiscordBotFehler("server", "Der Download-Server liefert gerade nicht. Versuche es später noch einmal.");
    }
    if (grund == downloader::GRUND_GESPERRT || grund == downloader::GRUND_SCHREIBFEHLER) {
      return DiscordBotFehler("schreiben",
                              "Quorvel darf hier nichts speichern. Ein Virenscanner oder eine Richtlinie blockiert es.");
    }
    // Only our own archive errors are a damaged download; a stray value
    // error elsewhere is not.
    if (dynamic_cast<const entpacken::ArchivKaputt*>(&x) || dynamic_cast<const entpacken::ArchivAbgelehnt*>(&x)) {
      return DiscordBotFehler("pruefsumme", KAPUTT);
    }
  } catch (...) {
  }
  return DiscordBotFehler("laden", "Beim Laden ist etwas schiefgelaufen. Versuche es noch einmal.");
}

void lade_piper(const Bausteine& b, const LadeOptionen& o, const SchrittMeldung& cb, const core::CancelEvent& abbruch) {
  zip_laden(b, o, komponenten::PIPER_URL(), komponenten::PIPER_SHA256(), komponenten::PIPER_BYTES, b.pfade().piper(),
            [&](double a) {
              cb(static_cast<std::int64_t>(a * static_cast<double>(komponenten::PIPER_BYTES)), komponenten::PIPER_BYTES);
            },
            abbruch, true, 2 * komponenten::PIPER_ENTPACKT_BYTES);
  if (!b.piper_exe()) {
    throw DiscordBotFehler("pruefsumme", "Die Sprachausgabe ist unvollständig angekommen. Versuche es noch einmal.");
  }
}

void lade_paket(const Bausteine& b, const LadeOptionen& o, const SchrittMeldung& cb, const core::CancelEvent& abbruch) {
  auto quelle = komponenten::paket_quelle();
  if (!quelle || quelle->art == "ordner") return;
  auto tausendstel = [&](double a) { cb(static_cast<std::int64_t>(a * 1000.0), 1000); };
  entpacken::Optionen e;
  e.abbruch = &abbruch;
  e.fortschritt = tausendstel;
  e.max_bytes = komponenten::PAKET_ENTPACKT_MAX;
  if (quelle->art == "zip") {
    entpacken::entpacke_atomar(quelle->ziel, b.pfade().paket(), e, "lokal");
  } else if (quelle->art == "quellbaum") {
    if (downloader::sha256_file(quelle->ziel) != quelle->sha) {
      throw DiscordBotFehler("pruefsumme", "Das Bot-Programm im Entwicklerordner passt nicht zu seiner Prüfsumme. Baue es neu.");
    }
    entpacken::entpacke_atomar(quelle->ziel, b.pfade().paket(), e, *quelle->sha);
  } else {
    zip_laden(b, o, quelle->ziel, quelle->sha, komponenten::PAKET_BYTES, b.pfade().paket(), tausendstel, abbruch, false,
              komponenten::PAKET_ENTPACKT_MAX);
  }
  if (!b.node_exe() || !b.bot_einstieg()) {
    throw DiscordBotFehler("pruefsumme", "Das Bot-Programm ist unvollständig. Versuche es noch einmal.");
  }
}

void laden(const Bausteine& b, const std::string& variante, const Fortschritt& fortschritt,
           const core::CancelEvent& abbruch, const Json& roh, const LadeOptionen& o) {
  const Json ki = roh.is_object() && !roh.empty()
                      ? roh
                      : Json{{"art", "stufe"}, {"stufe", "leicht"}, {"pfad", ""}, {"ollama", ""}, {"anzeige", ""}};
  std::vector<Teil> fehlend;
  for (auto& t : b.teile(variante, ki)) {
    if (!t.da) fehlend.push_back(t);
  }
  if (fehlend.empty()) {
    fortschritt.gesamt(1.0, "Alles ist schon da.");
    return;
  }
  for (const auto& t : fehlend) {
    if (t.id == "modell" && t.eigen) {
      if (text_von(ki, "art") == "ollama") {
        throw DiscordBotFehler("ollama", "Ollama läuft nicht oder kennt das gewählte Modell nicht. Starte Ollama oder wähle eine andere KI.");
      }
      throw DiscordBotFehler("modell_datei", "Die gewählte Modelldatei ist nicht mehr da. Wähle eine andere KI.");
    }
  }
  const auto* s = modelle::stufe(text_von(ki, "stufe"));
  const modelle::Stufe& stufe = s ? *s : *modelle::stufe("leicht");
  for (const auto& t : fehlend) {
    if (t.id == "bot" && !komponenten::paket_quelle()) {
      throw DiscordBotFehler("paket_fehlt", "Das Bot-Programm ist noch nicht zum Herunterladen freigegeben.");
    }
  }
  std::int64_t bedarf = 0;
  for (const auto& t : fehlend) bedarf += (t.mb + t.extra_mb) * komponenten::MIB;
  b.pfade().anlegen();
  try {
    downloader::platz_pruefen(pfade::platz_ordner(b.pfade().basis()), bedarf);
  } catch (const downloader::DownloadError&) {
    throw fehler_aus(std::current_exception());
  }

  std::map<std::string, double> gewicht;
  double summe = 0;
  for (const auto& t : fehlend) summe += gewicht[t.id] = static_cast<double>(t.mb);
  if (summe == 0) summe = 1.0;
  double gemacht = 0;
  auto teil_melden = [&](const std::string& id, const std::string& stand, double anteil) {
    if (!fortschritt.teil) return;
    try {
      fortschritt.teil(id, stand, anteil);
    } catch (...) {
    }
  };
  auto melden = [&](const std::string& id, double anteil, const std::string& text) {
    if (abbruch.is_set()) throw entpacken::Abbruch();
    const double gesamt = (gemacht + gewicht[id] * std::clamp(anteil, 0.0, 1.0)) / summe;
    fortschritt.gesamt(std::min(gesamt, 0.999), text);
  };

  try {
    std::size_t nr = 0;
    for (const auto& t : fehlend) {
      ++nr;
      if (abbruch.is_set()) throw entpacken::Abbruch();
      const std::string kopf = t.titel + " (" + std::to_string(nr) + " von " + std::to_string(fehlend.size()) + ")";
      melden(t.id, 0.0, kopf + " wird geladen");
      teil_melden(t.id, "laedt", -1.0);
      const SchrittMeldung cb = [&, id = t.id, kopf](std::int64_t done, std::int64_t total) {
        const double a = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
        melden(id, a, kopf + ": " + std::to_string(static_cast<long long>(a * 100)) + " %");
        teil_melden(id, "laedt", total > 0 ? std::min(a, 1.0) : -1.0);
      };
      if (auto eigen = o.schritte.find(t.id); eigen != o.schritte.end()) {
        eigen->second(cb);
      } else if (t.id == "bot") {
        lade_paket(b, o, cb, abbruch);
      } else if (t.id == "modell") {
        hole(o, stufe.url, b.pfade().modell() / stufe.datei, stufe.sha256, stufe.bytes, cb);
      } else if (t.id == "laufzeit") {
        downloader::Progress p;
        p.report = [&](std::int64_t d, std::int64_t g) { cb(d, g); };
        qwen_provision::ensure_runtime(variante, p);
      } else if (t.id == "spracherkennung") {
        const bool exe_fehlt = !b.whisper_exe();
        const bool modell_fehlt = !b.whisper_modell();
        const std::int64_t server = komponenten::WHISPER_LAUFZEIT_MB * komponenten::MIB;
        const std::int64_t skala = (exe_fehlt ? server : 0) + (modell_fehlt ? komponenten::WHISPER_BYTES : 0);
        if (exe_fehlt) {
          downloader::Progress p;
          p.report = [&](std::int64_t d, std::int64_t g) {
            cb(static_cast<std::int64_t>(static_cast<double>(d) / static_cast<double>(std::max<std::int64_t>(g, 1)) *
                                         static_cast<double>(server)),
               skala);
          };
          engine_provision::ensure_engine(variante, p);
          if (!b.whisper_exe()) {
            throw DiscordBotFehler("laden", "Die Spracherkennung ließ sich nicht einrichten. Versuche es noch einmal.");
          }
        }
        if (modell_fehlt) {
          const std::int64_t versatz = exe_fehlt ? server : 0;
          hole(o, komponenten::WHISPER_URL(), b.pfade().modell() / std::string(komponenten::WHISPER_DATEI),
               komponenten::WHISPER_SHA256(), komponenten::WHISPER_BYTES,
               [&](std::int64_t d, std::int64_t) { cb(versatz + d, skala); });
        }
      } else if (t.id == "piper") {
        lade_piper(b, o, cb, abbruch);
      } else if (t.id == "stimme") {
        const std::string name(komponenten::STIMME_NAME);
        const std::int64_t skala = komponenten::STIMME_ONNX_BYTES + komponenten::STIMME_JSON_BYTES;
        hole(o, komponenten::STIMME_JSON_URL(), b.pfade().stimme() / (name + ".onnx.json"),
             komponenten::STIMME_JSON_SHA256(), komponenten::STIMME_JSON_BYTES,
             [&](std::int64_t d, std::int64_t) { cb(d, skala); });
        hole(o, komponenten::STIMME_ONNX_URL(), b.pfade().stimme() / (name + ".onnx"),
             komponenten::STIMME_ONNX_SHA256(), komponenten::STIMME_ONNX_BYTES,
             [&](std::int64_t d, std::int64_t) { cb(komponenten::STIMME_JSON_BYTES + d, skala); });
      }
      gemacht += gewicht[t.id];
      teil_melden(t.id, "fertig", 1.0);
    }
    if (o.lizenzen_ablegen) o.lizenzen_ablegen(b.pfade().lizenzen());
  } catch (...) {
    throw fehler_aus(std::current_exception());
  }
  fortschritt.gesamt(1.0, "Alles ist geladen.");
}

}  // namespace quorvel::discord_bot::bausteine
