#include "app/engines/engine_meldungen.h"

#include <map>
#include <string_view>

#include "app/verdrahtung/nachbarn.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/fehlerart.h"
#include "models/downloader/netz.h"
#include "models/parakeet_provision/parakeet_provision.h"
#include "watch/fehlermelder.h"

namespace quorvel::app_engines {
namespace {

namespace dl = downloader;

const std::map<std::string_view, std::string> DOWNLOAD_TEXTE = {
    {dl::GRUND_NETZ, "main.err.model_abriss"},           {dl::GRUND_UNVOLLSTAENDIG, "main.err.model_unvollstaendig"},
    {dl::GRUND_BESCHAEDIGT, "main.err.model_beschaedigt"}, {dl::GRUND_GESPERRT, "main.err.model_gesperrt"},
    {dl::GRUND_SCHREIBFEHLER, "main.err.model_gesperrt"},  {dl::GRUND_SERVER, "main.err.model_server"},
    {dl::GRUND_NICHT_DA, "main.err.model_nicht_da"},       {dl::GRUND_ABGELEHNT, "main.err.model_abgelehnt"},
    {dl::GRUND_BLOCKIERT, "main.err.model_blockiert"},
};

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte) { return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte); }

// The text and, for the kinds that have one, the object of an error.
struct Gefangen {
  std::string text;
  const std::exception* fehler = nullptr;
};

template <class Tun>
auto mit_fehler(const std::exception_ptr& exc, Tun tun) {
  try {
    if (exc) std::rethrow_exception(exc);
  } catch (const std::exception& e) {
    return tun(Gefangen{std::string(text::strip_utf8(e.what())), &e});
  } catch (...) {
  }
  return tun(Gefangen{});
}

template <class T>
const T* als(const Gefangen& g) {
  return dynamic_cast<const T*>(g.fehler);
}

// What the engines raise for a failed start with a text meant for users; an
// operating-system error or an error of the download path is none of them.
bool laufzeitfehler(const Gefangen& g) {
  return als<std::runtime_error>(g) && !als<std::system_error>(g) && !als<dl::MitUrsache>(g);
}

}  // namespace

std::string _download_meldung(const std::exception_ptr& exc, const std::string& eid) {
  return mit_fehler(exc, [&](const Gefangen& g) {
    if (als<ParakeetAbsage>(g) && !g.text.empty()) return g.text;
    // A name that did not resolve: the sentence names the address tried,
    // and says whether the line or only that name is missing.
    if (const auto name = g.fehler ? dl::unaufgeloester_name(*g.fehler) : std::nullopt) {
      const std::string key = name->second == dl::LAGE_KEIN_NETZ  ? "main.err.model_offline_adresse"
                              : name->second == dl::LAGE_ZIEL_DA ? "main.err.model_name_kurz"
                                                                  : "main.err.model_name";
      return t(key, {{"adresse", name->first}, {"id", eid}});
    }
    const std::string grund = dl::grund_von(exc);
    if ((grund == dl::GRUND_NETZ || grund == dl::GRUND_UNVOLLSTAENDIG) && !dl::verbindung_da()) {
      return t("main.err.model_offline", {{"id", eid}});
    }
    if (grund == dl::GRUND_PLATTE_VOLL) {
      long long mb = g.fehler ? parakeet_provision::mb_aufgerundet(dl::platzbedarf(*g.fehler).first) : 0;
      return t("main.err.model_platte", {{"mb", std::to_string(mb ? mb : 4000)}, {"id", eid}});
    }
    auto it = DOWNLOAD_TEXTE.find(grund);
    return t(it == DOWNLOAD_TEXTE.end() ? "main.err.model_load_grund" : it->second, {{"id", eid}});
  });
}

std::string _parakeet_grund_satz(const std::optional<std::string>& grund) {
  const std::string art = parakeet_provision::grund_art(grund.value_or(""));
  if (art.empty()) return "";
  const std::string key = "set.pk.err." + art;
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  std::string roh;
  try {
    if (ui.hat(key)) roh = ui.t(key, {});
  } catch (...) {
    return "";
  }
  if (roh.empty() || roh.find("{mb}") == std::string::npos) return roh;
  long long mb = 0;
  try {
    mb = static_cast<long long>(verdrahtung::nachbarn::alle().parakeet.platzbedarf_mb());
  } catch (...) {
  }
  // Asking the user to free about 0 MB would be worse than no sentence.
  if (mb <= 0) return "";
  for (auto pos = roh.find("{mb}"); pos != std::string::npos; pos = roh.find("{mb}", pos)) {
    roh.replace(pos, 4, std::to_string(mb));
  }
  return roh;
}

std::string _engine_start_meldung(const std::exception_ptr& exc, const std::string& eid) {
  return mit_fehler(exc, [&](const Gefangen& g) {
    if (laufzeitfehler(g) && !g.text.empty()) return t("main.err.model_load", {{"err", g.text}});
    return t("main.err.model_load", {{"err", "Fehler " + eid}});
  });
}

std::string _engine_code(const std::exception_ptr& exc) {
  return mit_fehler(exc, [&](const Gefangen& g) -> std::string {
    if (auto* c = als<engines::CodeFehler>(g); c && c->code == "A-106") return "A-106";
    if (auto* s = als<std::system_error>(g); s && s->code() == std::errc::no_such_file_or_directory) return "E-100";
    if (auto* d = als<dl::DownloadError>(g)) {
      const std::string grund = d->grund.empty() ? dl::grund_von(*d) : d->grund;
      if (grund == dl::GRUND_NICHT_DA || grund == dl::GRUND_ABGELEHNT) return "E-101";
      if (grund == dl::GRUND_NETZ) return "E-102";
      if (grund == dl::GRUND_UNVOLLSTAENDIG) return "E-103";
      if (grund == dl::GRUND_PLATTE_VOLL) return "E-104";
      return "E-301";
    }
    if (laufzeitfehler(g)) {
      const std::string_view text = g.fehler->what();
      if (text.find("Visual C++") != std::string_view::npos) return "E-202";
      if (text.find("nicht rechtzeitig bereit") != std::string_view::npos ||
          text.find("did not get ready in time") != std::string_view::npos) {
        return "E-204";
      }
      return "E-201";
    }
    (void)fehlermelder::melden_ausnahme_kurz("E-901", exc);
    return "E-901";
  });
}

}  // namespace quorvel::app_engines
