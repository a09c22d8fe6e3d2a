#include "files/eingaenge/explorer_umwandeln/prozess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "files/konverter/ausgabe.h"
#include "files/rechtsklick/menue_texte.h"
#include "platform/path_shape.h"

namespace quorvel::eingaenge::explorer_umwandeln {
namespace {

namespace fs = std::filesystem;

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

std::string trimmen(std::string_view s) { return std::string(ohne_raender(s)); }

fs::path temp_ordner(const ProzessOptionen& opt) {
  if (opt.temp_ordner) return *opt.temp_ordner;
  std::error_code ec;
  auto t = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : t;
}

// Our own list file: the right name, a plain file (no link) of this user,
// lying directly in the temporary folder.
bool eigene_liste(const fs::path& pfad, const ProzessOptionen& opt) {
  if (!listen_name(pfad.filename().string())) return false;
  struct stat st{};
  if (::lstat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  std::error_code ec1, ec2;
  const auto ordner = fs::canonical(fs::absolute(pfad).parent_path(), ec1);
  const auto temp = fs::canonical(temp_ordner(opt), ec2);
  if (ec1 || ec2) return false;
  return platform::vergleichsform(ordner.string()) == platform::vergleichsform(temp.string());
}

bool existiert(const std::string& pfad) {
  std::error_code ec;
  return fs::exists(fs::path(pfad), ec);
}

}  // namespace

bool listen_name(std::string_view name) {
  constexpr std::string_view VORN = "Quorvel-umwandeln-";
  constexpr std::string_view HINTEN = ".txt";
  if (!name.starts_with(VORN) || !name.ends_with(HINTEN)) return false;
  const auto mitte = name.substr(VORN.size(), name.size() - VORN.size() - HINTEN.size());
  if (name.size() < VORN.size() + HINTEN.size() || mitte.empty() || mitte.size() > 64) return false;
  return std::all_of(mitte.begin(), mitte.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::vector<std::string> liste_lesen(const fs::path& pfad, const ProzessOptionen& opt) {
  std::string inhalt;
  if (file_ops::read(pfad, inhalt)) return {};
  std::string_view s = inhalt;
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  // A NUL byte means another encoding (UTF-16 without its mark): no text of ours.
  if (!ist_utf8(s) || s.find('\0') != std::string_view::npos) return {};
  if (eigene_liste(pfad, opt)) (void)file_ops::remove(pfad);
  std::vector<std::string> zeilen;
  std::size_t a = 0;
  while (a <= s.size()) {
    std::size_t e = s.find_first_of("\r\n", a);
    if (e == std::string_view::npos) e = s.size();
    const auto zeile = s.substr(a, e - a);
    if (!trimmen(zeile).empty()) zeilen.emplace_back(zeile);
    if (e == s.size()) break;
    a = e + ((s[e] == '\r' && e + 1 < s.size() && s[e + 1] == '\n') ? 2 : 1);
  }
  return zeilen;
}

std::optional<Anfrage> argumente_lesen(const std::vector<std::string>& argv, const ProzessOptionen& opt) {
  auto it = std::find(argv.begin(), argv.end(), ARG);
  if (it == argv.end() || it + 1 == argv.end()) return std::nullopt;
  std::string ziel = trimmen(*(it + 1));
  std::transform(ziel.begin(), ziel.end(), ziel.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (!ziel_form(ziel)) return std::nullopt;
  std::vector<std::string> roh;
  for (auto a = it + 2; a != argv.end(); ++a) {
    if (*a == ARG_LISTE && a + 1 != argv.end()) {
      for (auto& p : liste_lesen(fs::path(*(a + 1)), opt)) roh.push_back(std::move(p));
      ++a;
    } else if (*a == ARG_OHNE_FENSTER) {
    } else if (a->starts_with("--") && !existiert(*a)) {
      // an unknown switch
    } else {
      roh.push_back(*a);
    }
  }
  return Anfrage{ziel, saeubern(roh)};
}

std::pair<nlohmann::json, std::string> einstellungen(const ProzessOptionen& opt) {
  auto system = [] {
    try {
      return rechtsklick::menue_texte::system_sprache();
    } catch (...) {
      return std::string("en");
    }
  };
  try {
    const fs::path pfad = opt.config ? *opt.config : config::CONFIG_PATH();
    std::string inhalt;
    nlohmann::json daten = nlohmann::json::object();
    if (auto ec = file_ops::read(pfad, inhalt)) {
      // Only a missing file is a fresh installation.
      if (ec != std::errc::no_such_file_or_directory) return {nlohmann::json::object(), system()};
    } else {
      daten = json_text::parse_unordered(inhalt);
      if (!daten.is_object()) return {nlohmann::json::object(), system()};
    }
    auto s = daten.find("ui_language");
    if (s != daten.end() && s->is_string() && !s->get<std::string>().empty()) return {daten, s->get<std::string>()};
    return {daten, system()};
  } catch (...) {
    return {nlohmann::json::object(), system()};
  }
}

void warten_ohne_fenster(Lauf& lauf, Sammelstelle* st, double nachlauf_s, std::optional<double> frist_s) {
  const double start = monoton_s();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (frist_s && monoton_s() - start > *frist_s) lauf.abbrechen();
    if (!lauf.fertig()) continue;
    if (!st) return;
    if (st->zu_wenn(nachlauf_s, [&] { return lauf.fertig(); })) return;
  }
}

void bericht_schreiben(const Lauf& lauf) noexcept {
  try {
    const char* roh = std::getenv(std::string(ENV_BERICHT).c_str());
    const std::string ziel = roh ? trimmen(roh) : std::string();
    if (ziel.empty()) return;
    json_text::DumpOptions opt;
    opt.ensure_ascii = false;
    (void)file_ops::append(fs::path(ziel), json_text::dump(lauf.bericht(), opt) + "\r\n");
  } catch (...) {
  }
}

void aufraeumen_vor_ende() noexcept {
  try {
    konverter::ausgabe::eigene_teile_loeschen();
  } catch (...) {
  }
}

int main(const std::vector<std::string>& argv, const ProzessOptionen& opt) {
  const auto anfrage = argumente_lesen(argv, opt);
  if (!anfrage || anfrage->dateien.empty()) return 2;
  const auto [daten, sprache] = einstellungen(opt);
  const bool ohne_fenster = std::find(argv.begin(), argv.end(), ARG_OHNE_FENSTER) != argv.end();
  LaufOptionen lo;
  lo.qualitaet = qualitaet_aus(daten);
  lo.umwandler = opt.umwandler;
  Lauf lauf(sprache, std::move(lo));
  auto [abgegeben, st] =
      sammeln_oder_abgeben(*anfrage, pipe_name(), [&lauf](const Anfrage& a) { return lauf.hinzu(a); }, opt.abgabe);
  if (abgegeben) return 0;
  lauf.hinzu(*anfrage);
  try {
    std::unique_ptr<Fenster> fenster;
    if (!ohne_fenster) {
      try {
        if (!opt.fenster) throw std::runtime_error("no notice window in this build");
        fenster = opt.fenster(lauf, st.get());
        if (!fenster) throw std::runtime_error("the notice window was not built");
        Fenster* f = fenster.get();
        lauf.aenderung_setzen([f] { f->anstossen(); });
      } catch (const std::exception& e) {
        fenster.reset();
        log().warning("Umwandeln: Hinweisfenster nicht baubar, weiter ohne Fenster ({})", e.what());
      }
    }
    if (fenster) {
      fenster->ausfuehren();
      lauf.aenderung_setzen({});
    } else {
      warten_ohne_fenster(lauf, st.get());
    }
  } catch (const std::exception& e) {
    log().error("Umwandeln: Abbruch ({})", e.what());
  }
  if (st) st->schliessen();
  bericht_schreiben(lauf);
  lauf.beenden();
  const auto z = lauf.zahlen();
  return z.fehler == 0 && z.abgebrochen == 0 ? 0 : 1;
}

void prozess(const std::vector<std::string>& argv, const ProzessOptionen& opt) {
  int code = 1;
  try {
    code = main(argv, opt);
  } catch (const std::exception& e) {
    log().error("Umwandeln: Abbruch ({})", e.what());
  } catch (...) {
    log().error("Umwandeln: Abbruch");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  aufraeumen_vor_ende();
  ::_exit(code);
}

}  // namespace quorvel::eingaenge::explorer_umwandeln
