#include "sessions/sitzung_bibliothek/bibliothek.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "sessions/besitzer_kennung.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "update/papierkorb/papierkorb.h"

namespace quorvel::sitzung_bibliothek {

namespace fs = std::filesystem;

namespace {

logging::Channel& log() { return logging::get("sitzung_bibliothek"); }

double systemzeit() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool hat_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

// Python's truth of a JSON value.
bool wahr(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number_integer() || w.is_number_unsigned()) return w.get<double>() != 0.0;
  if (w.is_number_float()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  return !w.empty();
}

const Json& feld(const Json& o, const char* name) {
  static const Json leer;
  if (!o.is_object()) return leer;
  const auto it = o.find(name);
  return it == o.end() ? leer : *it;
}

std::optional<double> als_dezimal(const std::string& s) {
  const std::u32string u = text::from_utf8(s);
  const std::string t = text::to_utf8(text::strip(u));
  if (t.empty()) return std::nullopt;
  char* ende = nullptr;
  const double v = std::strtod(t.c_str(), &ende);
  if (ende != t.c_str() + t.size()) return std::nullopt;
  // strtod reads hexadecimal forms a decimal reader would not
  if (t.find_first_of("xXpP") != std::string::npos) return std::nullopt;
  return v;
}

double dauer_von(const Json& w) {
  double v = 0.0;
  if (w.is_boolean()) {
    v = w.get<bool>() ? 1.0 : 0.0;
  } else if (w.is_number()) {
    v = w.get<double>();
  } else if (w.is_string()) {
    v = als_dezimal(w.get<std::string>()).value_or(0.0);
  }
  // NaN and the infinities are no length
  if (!std::isfinite(v)) return 0.0;
  return std::max(0.0, v);
}

std::string lies_marke(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return {};
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!f.good() && !f.eof()) return {};
  for (unsigned char c : s)
    if (c > 127) return {};
  const auto a = s.find_first_not_of(" \t\n\r\v\f\x1c\x1d\x1e\x1f");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\n\r\v\f\x1c\x1d\x1e\x1f");
  return s.substr(a, b - a + 1);
}

bool regulaer(const fs::path& p) {
  if (p.empty() || hat_nul(p)) return false;
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// `groesse` of a waveform file as a whole number; -1 for the empty values,
// none for what is no whole number.
std::optional<std::int64_t> groesse_von(const Json& w) {
  if (!wahr(w)) return -1;
  if (w.is_boolean()) return 1;
  if (w.is_number_integer() || w.is_number_unsigned()) return w.get<std::int64_t>();
  if (w.is_number_float()) {
    const double d = w.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (w.is_string()) {
    const std::string t = text::to_utf8(text::strip(text::from_utf8(w.get<std::string>())));
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (std::size_t j = i; j < t.size(); ++j)
      if (t[j] < '0' || t[j] > '9') return std::nullopt;
    try {
      return std::stoll(t);
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

struct Wellen {
  Json werte = Json::array();
  bool fehler = false;
};

Wellen wellen_von(const fs::path& datei, const std::optional<Status>& quelle) {
  Wellen w;
  const auto j = _lies_json(datei);
  if (!j || j->empty() || !quelle) return w;
  const auto g = groesse_von(feld(*j, "groesse"));
  if (!g || *g != static_cast<std::int64_t>(quelle->groesse)) return w;
  const Json& werte = feld(*j, "werte");
  if (werte.is_array() && static_cast<int>(werte.size()) == WELLEN_N) {
    for (const auto& x : werte) {
      if (x.is_boolean()) {
        w.werte.push_back(x.get<bool>() ? 1.0 : 0.0);
      } else if (x.is_number()) {
        const double d = x.get<double>();
        w.werte.push_back(std::isnan(d) ? 0.0 : std::clamp(d, 0.0, 1.0));
      }
    }
  }
  if (static_cast<int>(w.werte.size()) != WELLEN_N) w.werte = Json::array();
  w.fehler = w.werte.empty();
  return w;
}

std::int64_t tage_seit_1970(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool ziffern(const std::string& s, std::size_t at, std::size_t n, int& aus) {
  if (at + n > s.size()) return false;
  aus = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    aus = aus * 10 + (s[i] - '0');
  }
  return true;
}

// YYYY-MM-DD[(T| )HH:MM[:SS[.f+]]][Z|±HH[:]MM]
std::optional<std::int64_t> iso_ms(const std::string& s) {
  int y, mo, d, h = 0, mi = 0, se = 0;
  if (!ziffern(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !ziffern(s, 5, 2, mo) || s[7] != '-' ||
      !ziffern(s, 8, 2, d))
    return std::nullopt;
  static constexpr int TAGE[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > TAGE[mo - 1]) return std::nullopt;
  const bool schalt = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !schalt) return std::nullopt;
  std::size_t i = 10;
  double bruch = 0.0;
  std::optional<int> versatz_min;
  if (i < s.size()) {
    if ((s[i] != 'T' && s[i] != ' ') || !ziffern(s, i + 1, 2, h) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !ziffern(s, i + 4, 2, mi))
      return std::nullopt;
    i += 6;
    if (i < s.size() && s[i] == ':') {
      if (!ziffern(s, i + 1, 2, se)) return std::nullopt;
      i += 3;
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        std::size_t j = i + 1;
        double stelle = 0.1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
          bruch += (s[j] - '0') * stelle;
          stelle /= 10;
          ++j;
        }
        if (j == i + 1) return std::nullopt;
        i = j;
      }
    }
    if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    if (i < s.size()) {
      if (s[i] == 'Z' && i + 1 == s.size()) {
        versatz_min = 0;
      } else if (s[i] == '+' || s[i] == '-') {
        int vh, vm;
        std::size_t j = i + 1;
        if (!ziffern(s, j, 2, vh)) return std::nullopt;
        j += 2;
        if (j < s.size() && s[j] == ':') ++j;
        if (!ziffern(s, j, 2, vm) || j + 2 != s.size() || vh > 23 || vm > 59) return std::nullopt;
        versatz_min = (s[i] == '-' ? -1 : 1) * (vh * 60 + vm);
      } else {
        return std::nullopt;
      }
    }
  }
  std::int64_t sekunden;
  if (versatz_min) {
    sekunden = tage_seit_1970(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 +
               se - *versatz_min * 60;
  } else {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = se;
    t.tm_isdst = -1;
    const std::time_t tt = std::mktime(&t);
    if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
    sekunden = static_cast<std::int64_t>(tt);
  }
  return static_cast<std::int64_t>(std::trunc((static_cast<double>(sekunden) + bruch) * 1000.0));
}

bool neuer(const Json& a, const Json& b) {
  const auto ma = a.at("begonnenMs").get<std::int64_t>(), mb = b.at("begonnenMs").get<std::int64_t>();
  if (ma != mb) return ma > mb;
  return a.at("kennung").get_ref<const std::string&>() > b.at("kennung").get_ref<const std::string&>();
}

void sortiere(std::vector<Json>& karten) { std::stable_sort(karten.begin(), karten.end(), neuer); }

bool einteilig(const std::string& k) {
  if (k.empty() || k == "." || k == ".." || k.find('\0') != std::string::npos) return false;
  return k.find('/') == std::string::npos && k.find('\\') == std::string::npos;
}

// Deletes what can be deleted below and at `p`, never following a link.
void loesche_baum(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  if (ec) return;
  if (st.type() == fs::file_type::directory) {
    std::vector<fs::path> kinder;
    for (fs::directory_iterator it(p, ec), ende; !ec && it != ende; it.increment(ec)) kinder.push_back(it->path());
    for (const auto& k : kinder) loesche_baum(k);
  }
  if (auto e = file_ops::remove(p)) log().warning("nicht geloescht: {}", e.message());
}

}  // namespace

std::optional<Json> _lies_json(const fs::path& pfad) {
  if (hat_nul(pfad)) return std::nullopt;
  std::ifstream f(pfad, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream puffer;
  puffer << f.rdbuf();
  if (f.bad()) return std::nullopt;
  json_text::ParseOptions o;
  o.reject_bom = true;
  o.allow_nonfinite = true;
  o.replace_invalid_utf8 = true;
  Json j = json_text::parse_or_discarded(puffer.str(), o);
  if (!j.is_object()) return std::nullopt;
  return j;
}

std::optional<Status> _status(const fs::path& pfad) {
  if (pfad.empty() || hat_nul(pfad)) return std::nullopt;
  struct stat st{};
  if (::stat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Status{static_cast<std::uintmax_t>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string _signatur(const std::optional<Status>& s) {
  if (!s) return {};
  return std::to_string(s->groesse) + ":" + std::to_string(s->mtime_ns);
}

std::string als_text(const Json& w) {
  if (!wahr(w)) return {};
  if (w.is_string()) return w.get<std::string>();
  if (w.is_boolean()) return "True";
  if (w.is_number_float()) return json_text::format_double(w.get<double>());
  if (w.is_number()) return w.dump();
  json_text::DumpOptions o;
  o.ensure_ascii = false;
  return json_text::dump(w, o);
}

std::int64_t _begonnen_ms(const std::string& begonnen, double ersatz_s) {
  if (const auto ms = iso_ms(begonnen)) return *ms;
  return static_cast<std::int64_t>(std::trunc(ersatz_s * 1000.0));
}

std::vector<double> _marken_von(const Json& angaben, double dauer) {
  std::vector<double> aus;
  const Json& m = feld(angaben, "marken");
  if (!m.is_array()) return aus;
  std::size_t n = 0;
  for (const auto& x : m) {
    if (n++ >= 1000) break;
    if (x.is_boolean() || !x.is_number()) continue;
    const double v = x.get<double>();
    if (std::isnan(v) || v < 0.0 || (dauer > 0.0 && v > dauer + 1.0)) continue;
    aus.push_back(zahl::gerundet(v, 1));
  }
  std::stable_sort(aus.begin(), aus.end());
  return aus;
}

std::optional<double> _zahl_oder_none(const Json& w) {
  if (w.is_boolean() || !w.is_number()) return std::nullopt;
  const double v = w.get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool _abschrift_aktiv(const Json& angaben, double jetzt_s) {
  const Json& a = feld(angaben, "abschrift");
  if (!a.is_object()) return false;
  const Json& z = feld(a, "zustand");
  if (!(z == "laeuft" || z == "wartet")) return false;
  const auto um = _zahl_oder_none(feld(a, "aktiv_um"));
  if (!um) return false;
  const double alter = jetzt_s - *um;
  return alter >= 0.0 && alter < ABSCHRIFT_LEBENSZEICHEN_S;
}

std::string sauberer_titel(const Json& titel) {
  const std::string roh = als_text(titel);
  std::u32string t = text::from_utf8(roh);
  std::u32string ohne;
  bool in_steuer = false;
  for (char32_t c : t) {
    const bool steuer = c < 0x20 || c == 0x7F;
    if (steuer) {
      if (!in_steuer) ohne.push_back(U' ');
    } else {
      ohne.push_back(c);
    }
    in_steuer = steuer;
  }
  std::u32string zusammen;
  bool luecke = false;
  for (char32_t c : ohne) {
    if (text::is_space(c)) {
      luecke = !zusammen.empty();
      continue;
    }
    if (luecke) zusammen.push_back(U' ');
    luecke = false;
    zusammen.push_back(c);
  }
  if (zusammen.size() > TITEL_MAX) zusammen.resize(TITEL_MAX);
  return text::to_utf8(text::rstrip(zusammen));
}

fs::path pfade_fuer(const fs::path& ordner, const std::string& kennung, const std::optional<fs::path>& cache_ordner) {
  if (cache_ordner && !cache_ordner->empty()) return *cache_ordner / kennung;
  return ordner;
}

std::string datei_uri(const fs::path& pfad) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string roh = fs::absolute(pfad).generic_string();
  std::string aus = "file://";
  for (unsigned char c : roh) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      aus += static_cast<char>(c);
    } else {
      aus += '%';
      aus += HEX[c >> 4];
      aus += HEX[c & 0xF];
    }
  }
  return aus;
}

Json karte(const fs::path& ordner, const Json& a, const std::optional<fs::path>& cache_ordner, double jetzt_s) {
  const std::string kennung = ordner.filename().string();
  const fs::path art = pfade_fuer(ordner, kennung, cache_ordner);
  double ersatz = 0.0;
  {
    struct stat st{};
    if (!hat_nul(ordner) && ::stat(ordner.c_str(), &st) == 0)
      ersatz = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  }
  const std::string begonnen = als_text(feld(a, "begonnen"));
  const double dauer = dauer_von(feld(a, "dauer_s"));
  std::string quelle = als_text(feld(a, "quelle"));
  if (quelle != "mikro" && quelle != "pc" && quelle != "beides") quelle = "beides";
  const std::string datei = als_text(feld(a, "datei"));
  const std::string video = als_text(feld(a, "video"));
  const auto st_datei = _status(datei);
  const auto st_video = _status(video);
  const bool hat_video = st_video.has_value();
  const bool hat_text = regulaer(ordner / ERK_ORDNER / ERK_ERGEBNIS);
  const auto zus = _lies_json(ordner / ZUSAMMENFASSUNG);
  const bool hat_zus = zus && feld(*zus, "zusammenfassung").is_object();
  const fs::path vorschau = art / VORSCHAU;
  const bool vorschau_da = regulaer(vorschau);
  const bool fehlt = !st_datei && !st_video;
  bool vorschau_fehler = false;
  if (hat_video && !vorschau_da) {
    const std::string marke = lies_marke(art / VORSCHAU_FEHLER);
    vorschau_fehler = !marke.empty() && marke == _signatur(st_video);
  }
  Wellen wellen;
  if (!fehlt && (!hat_video || vorschau_fehler)) wellen = wellen_von(art / WELLEN, st_datei ? st_datei : st_video);
  const std::string eigener = sauberer_titel(feld(a, "titel"));
  const std::string ki = hat_zus ? sauberer_titel(feld(feld(*zus, "zusammenfassung"), "titel")) : std::string();
  const double mb = static_cast<double>((st_datei ? st_datei->groesse : 0) + (st_video ? st_video->groesse : 0)) /
                    1048576.0;
  const Json& original = feld(a, "original");
  const Json& abschrift = feld(a, "abschrift");
  Json namen = Json::object();
  if (const Json& sn = feld(a, "sprecher_namen"); sn.is_object()) {
    for (const auto& [k, v] : sn.items()) {
      if (!v.is_string()) continue;
      std::u32string n = text::from_utf8(v.get<std::string>());
      if (n.size() > 40) n.resize(40);
      namen[k] = text::to_utf8(n);
    }
  }
  auto zahl = [](const std::optional<double>& z) { return z ? Json(*z) : Json(nullptr); };
  Json k = Json::object();
  k["kennung"] = kennung;
  k["ordner"] = ordner.string();
  k["begonnen"] = begonnen;
  k["begonnenMs"] = _begonnen_ms(begonnen, ersatz);
  k["dauer_s"] = dauer;
  k["quelle"] = quelle;
  k["hatVideo"] = hat_video;
  k["hatText"] = hat_text;
  k["hatZusammenfassung"] = hat_zus;
  k["dateiPfad"] = datei;
  k["videoPfad"] = hat_video ? video : std::string();
  k["vorschauUrl"] = vorschau_da ? datei_uri(vorschau) : std::string();
  k["wellen"] = wellen.werte;
  k["groesseMB"] = zahl::gerundet(mb, 1);
  k["fehlt"] = fehlt;
  k["titel"] = eigener.empty() ? ki : eigener;
  k["titelEigen"] = !eigener.empty();
  k["titelKi"] = ki;
  k["bildFehlt"] = wahr(feld(a, "bild_gewaehlt")) && !hat_video;
  k["vorschauFehler"] = vorschau_fehler;
  k["wellenFehler"] = wellen.fehler;
  k["vorschauDatei"] = vorschau.string();
  k["wellenDatei"] = (art / WELLEN).string();
  k["marken"] = _marken_von(a, dauer);
  k["herkunft"] = feld(a, "herkunft") == "datei" ? "datei" : "aufnahme";
  k["originalPfad"] = original.is_object() ? als_text(feld(original, "pfad")) : std::string();
  k["abschriftZustand"] = abschrift.is_object() ? als_text(feld(abschrift, "zustand")) : std::string();
  k["abschriftAktiv"] = _abschrift_aktiv(a, jetzt_s);
  k["abschriftRestS"] = abschrift.is_object() ? zahl(_zahl_oder_none(feld(abschrift, "rest_s"))) : Json(nullptr);
  k["abschriftAnteil"] = abschrift.is_object() ? zahl(_zahl_oder_none(feld(abschrift, "anteil"))) : Json(nullptr);
  k["sprecherNamen"] = std::move(namen);
  return k;
}

std::vector<Json> lies_eintraege(const fs::path& basis, const ListenOptionen& o) {
  std::optional<std::string> eigen;
  if (o.owner_key && !o.owner_key->empty()) eigen = sitzung::besitzer_kennung(*o.owner_key);
  const double jetzt = o.wanduhr ? o.wanduhr() : systemzeit();
  struct Eintrag {
    fs::path pfad;
    fs::file_time_type zeit;
  };
  std::vector<Eintrag> ordner;
  std::error_code ec;
  fs::directory_iterator it(basis, ec);
  if (ec) return {};
  for (fs::directory_iterator ende; it != ende; it.increment(ec)) {
    if (ec) return {};
    std::error_code e2;
    if (!it->is_directory(e2)) continue;
    const auto zeit = it->last_write_time(e2);
    ordner.push_back({it->path(), e2 ? fs::file_time_type::min() : zeit});
  }
  if (ec) return {};
  const int teil = o.teil;
  if (o.auf_teil && static_cast<long>(ordner.size()) > teil) {
    std::stable_sort(ordner.begin(), ordner.end(), [](const Eintrag& x, const Eintrag& y) { return x.zeit > y.zeit; });
  }
  std::vector<Json> karten;
  bool gemeldet = false;
  for (std::size_t i = 0; i < ordner.size(); ++i) {
    if (static_cast<long>(i) == teil && o.auf_teil && !karten.empty() && !gemeldet) {
      gemeldet = true;
      std::vector<Json> kopie = karten;
      sortiere(kopie);
      try {
        o.auf_teil(kopie);
      } catch (const std::exception& e) {
        log().error("auf_teil hat geworfen: {}", e.what());
      } catch (...) {
        log().error("auf_teil hat geworfen");
      }
    }
    const fs::path& p = ordner[i].pfad;
    const auto a = _lies_json(p / META);
    if (!a) continue;
    const Json& z = feld(*a, "zustand");
    if (z == "laeuft" || z == "pause") continue;
    if (als_text(feld(*a, "datei")).empty()) continue;
    if (o.owner_key) {
      const std::string b = als_text(feld(*a, "besitzer"));
      if (!b.empty() && (!eigen || *eigen != b)) continue;
    }
    karten.push_back(karte(p, *a, o.cache_ordner, jetzt));
  }
  sortiere(karten);
  return karten;
}

std::string setze_titel(const fs::path& ordner, const Json& titel, double frist_s) {
  const std::string sauber = sauberer_titel(titel);
  // The session folder's own lock, which every writer of its header takes,
  // in this process and in the recording child alike.
  const sitzung::OrdnerSperre sperre(ordner, frist_s);
  const fs::path kopf = ordner / META;
  auto a = _lies_json(kopf);
  if (!a) throw std::system_error(std::make_error_code(std::errc::io_error), "Kopfdatei nicht lesbar");
  if (!sauber.empty()) {
    (*a)["titel"] = sauber;
  } else {
    a->erase("titel");
  }
  json_text::DumpOptions d;
  d.indent = 1;
  d.ensure_ascii = false;
  atomic_file::Options w;
  w.partial = fs::path(kopf.string() + ".teil");
  if (auto ec = atomic_file::replace(kopf, json_text::dump(*a, d), w)) throw std::system_error(ec, "Kopfdatei");
  return sauber;
}

bool entferne(const Json& e, const fs::path& basis, const Korb& korb, const std::optional<fs::path>& cache_ordner) {
  if (!e.is_object() || !e.contains("ordner") || !e.contains("kennung"))
    throw std::invalid_argument("Eintrag ohne Ordner");
  const std::string kennung = als_text(e.at("kennung"));
  const fs::path ordner = als_text(e.at("ordner"));
  // A card is outside input to this step: only a folder of the base, named
  // as the card says, is ever deleted.
  if (!einteilig(kennung) || ordner != basis / kennung) throw std::invalid_argument("Eintrag gehoert nicht hierher");
  const Korb wegwerfen = korb ? korb : Korb(papierkorb::in_papierkorb);
  if (e.value("abschriftAktiv", false) == true) return false;
  if (feld(e, "herkunft") != "datei") {
    auto weg = [&](const std::string& p) {
      if (p.empty()) return true;
      std::error_code ec;
      const auto st = fs::symlink_status(p, ec);
      if (ec || st.type() == fs::file_type::not_found) return true;
      // Only the recording's own files go to the bin, never what a link
      // points to, a folder or a device.
      if (st.type() != fs::file_type::regular) return false;
      return wegwerfen(p);
    };
    if (!weg(als_text(feld(e, "videoPfad")))) return false;
    if (!weg(als_text(feld(e, "dateiPfad")))) return false;
  }
  loesche_baum(ordner);
  if (cache_ordner && !cache_ordner->empty()) loesche_baum(pfade_fuer(ordner, kennung, cache_ordner));
  std::error_code ec;
  return fs::symlink_status(ordner, ec).type() == fs::file_type::not_found;
}

}  // namespace quorvel::sitzung_bibliothek
