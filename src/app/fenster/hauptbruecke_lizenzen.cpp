#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/paths.h"
#include "models/modell_bestand.h"
#include "models/models_catalog.h"
#include "platform/shell_open.h"

namespace quorvel::start {

namespace {

using Json = nlohmann::ordered_json;

struct Lizenzeintrag {
  const char* gruppe;
  const char* name;
  const char* urheber;
  const char* lizenz;
  const char* url;
  const char* bearbeitung;
};

constexpr const char* OSI_MIT = "https://opensource.org/license/mit";
constexpr const char* APACHE = "https://www.apache.org/licenses/LICENSE-2.0.txt";
constexpr const char* LGPL3 = "https://www.gnu.org/licenses/lgpl-3.0.txt";
constexpr const char* LGPL21 = "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.txt";
constexpr const char* BSD3 = "https://opensource.org/license/bsd-3-clause";
constexpr const char* GPL3 = "https://www.gnu.org/licenses/gpl-3.0.txt";

// What the program uses and ships, in the board's order: the models it can
// fetch and run, then the libraries this build links.
constexpr Lizenzeintrag LIZENZEN[] = {
    {"modelle", "whisper.cpp", "The ggml authors", "MIT", OSI_MIT, ""},
    {"modelle", "OpenAI Whisper large-v3-turbo", "OpenAI", "MIT", OSI_MIT, ""},
    {"modelle", "OpenAI Whisper large-v3", "OpenAI", "Apache-2.0", APACHE, ""},
    {"modelle", "Qwen3-ASR-1.7B", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "GGUF-Konvertierung, Q8_0-Quantisierung"},
    {"modelle", "llama.cpp", "The ggml authors", "MIT", OSI_MIT, ""},
    {"modelle", "Systran Whisper large-v3 CT2", "SYSTRAN", "MIT", OSI_MIT, "Konvertierung nach CTranslate2"},
    {"modelle", "Whisper large-v3 (GGML)", "Georgi Gerganov", "MIT", OSI_MIT, "Konvertierung nach GGML"},
    {"modelle", "Whisper large-v3 turbo German", "primeline", "Apache-2.0", APACHE, ""},
    {"modelle", "CTranslate2 / faster-whisper", "SYSTRAN", "MIT", OSI_MIT, ""},
    {"modelle", "onnxruntime", "Microsoft Corporation", "MIT", OSI_MIT, ""},
    {"modelle", "Silero VAD", "Silero Team", "MIT", OSI_MIT, ""},
    {"modelle", "Qwen3-4B-Instruct-2507 (GGUF)", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "Q4_K_M-Quantisierung durch Dritte"},
    {"modelle", "Qwen3-8B (GGUF)", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "nur mit der Modellstufe Mittel; Q4_K_M-Quantisierung durch Dritte"},
    {"modelle", "Qwen3-30B-A3B-Instruct-2507 (GGUF)", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "nur mit der Modellstufe Stark; Q4_K_M-Quantisierung durch Dritte"},
    {"modelle", "Piper", "Michael Hansen", "MIT", OSI_MIT, ""},
    {"modelle", "espeak-ng (in Piper)", "eSpeak NG Mitwirkende", "GPL-3.0", GPL3, "unverändert, als eigenes Programm"},
    {"modelle", "Stimme de_DE thorsten-medium", "Thorsten Müller", "CC0-1.0",
     "https://creativecommons.org/publicdomain/zero/1.0/", ""},
    {"modelle", "Stimme en_US ljspeech-high (Dolmetscher)", "Keith Ito", "Public Domain",
     "https://keithito.com/LJ-Speech-Dataset/", ""},
    {"modelle", "Piper (Dolmetscher, eigenes Programm)", "Michael Hansen", "MIT", OSI_MIT, ""},
    {"modelle", "Opus-MT de-en (Dolmetscher)", "Helsinki-NLP / OPUS-MT", "Apache-2.0", APACHE,
     "nach CTranslate2 umgewandelt"},
    {"modelle", "Opus-MT en-de (Dolmetscher)", "Helsinki-NLP / OPUS-MT", "CC-BY-4.0",
     "https://creativecommons.org/licenses/by/4.0/", "nach CTranslate2 umgewandelt"},
    {"software", "Node.js", "OpenJS Foundation und Mitwirkende", "MIT", OSI_MIT, ""},
    {"software", "discord.js und @discordjs/voice", "Discord.js Mitwirkende", "Apache-2.0", APACHE, ""},
    {"software", "Qt", "The Qt Company", "LGPL-3.0", LGPL3, ""},
    {"software", "LLVM OpenMP", "LLVM Project", "LLVM-OpenMP",
     "https://github.com/llvm/llvm-project/blob/main/openmp/LICENSE.TXT", ""},
    {"software", "FFmpeg (LGPL-2.1 oder neuer)", "FFmpeg-Entwickler", "LGPL-2.1", LGPL21, ""},
    {"software", "PortAudio", "Ross Bencina, Phil Burk", "MIT", OSI_MIT, ""},
    {"software", "OpenSSL", "The OpenSSL Project Authors", "Apache-2.0", APACHE, ""},
    {"software", "ICU", "Unicode, Inc.", "Unicode-3.0", "https://www.unicode.org/license.txt", ""},
    {"software", "PCRE2", "University of Cambridge", "BSD-3-Clause", BSD3, ""},
    {"software", "libzip", "Dieter Baron, Thomas Klausner", "BSD-3-Clause", BSD3, ""},
    {"software", "zlib", "Jean-loup Gailly, Mark Adler", "Zlib", "https://zlib.net/zlib_license.html", ""},
    {"software", "{fmt}", "Victor Zverovich und Mitwirkende", "MIT", OSI_MIT, ""},
    {"software", "JSON for Modern C++", "Niels Lohmann", "MIT", OSI_MIT, ""},
    {"software", "cpp-httplib", "Yuji Hirose", "MIT", OSI_MIT, ""},
    {"software", "QR Code generator", "Project Nayuki", "MIT", OSI_MIT, ""},
    {"software", "Eigen", "Eigen-Mitwirkende", "MPL-2.0", "https://www.mozilla.org/MPL/2.0/", ""},
    {"software", "SQLite", "SQLite-Autoren", "Public Domain", "https://www.sqlite.org/copyright.html", ""},
    {"software", "FlatBuffers", "Google", "Apache-2.0", "https://www.apache.org/licenses/LICENSE-2.0", ""},
    {"software", "Unicode CLDR (Zeitzonen)", "Unicode, Inc.", "Unicode-3.0", "https://www.unicode.org/license.txt",
     ""},
};

// A licence id to its text in the licence folder; ids without a text are
// not here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> LIZENZ_DATEIEN{{
    {"MIT", "MIT.txt"},
    {"Apache-2.0", "Apache-2.0.txt"},
    {"CC-BY-4.0", "CC-BY-4.0.txt"},
    {"LGPL-3.0", "LGPL-3.0.txt"},
    {"GPL-3.0", "GPL-3.0.txt"},
    {"BSD-3-Clause", "BSD-3-Clause.txt"},
    {"LLVM-OpenMP", "LLVM-OpenMP.txt"},
    {"Unicode-3.0", "UNICODE.txt"},
    {"NOTICE", "NOTICE.txt"},
    {"LGPL-2.1", "LGPL-2.1.txt"},
    {"MPL-2.0", "MPL-2.0.txt"},
    {"Zlib", "Zlib.txt"},
}};

double eine_stelle(double x) { return std::round(x * 10.0) / 10.0; }

QVariantMap eintrag(const std::string& gruppe, const std::string& name, const std::string& urheber,
                    const std::string& lizenz, const std::string& url, const std::string& bearbeitung) {
  QVariantMap m;
  m.insert("gruppe", QString::fromStdString(gruppe));
  m.insert("name", QString::fromStdString(name));
  m.insert("urheber", QString::fromStdString(urheber));
  m.insert("lizenz", QString::fromStdString(lizenz));
  m.insert("url", QString::fromStdString(url));
  m.insert("bearbeitung", QString::fromStdString(bearbeitung));
  return m;
}

}  // namespace

QVariant Hauptbruecke::modelleUebersicht() const {
  try {
    const auto umgebung = modell_bestand::umgebung_lesen();
    const double ram_gesamt = eine_stelle(umgebung.ram_gesamt_gb.value_or(0.0));
    const double ram_frei = eine_stelle(umgebung.ram_frei_gb.value_or(0.0));
    const double platte_frei = eine_stelle(umgebung.platte_frei_gb.value_or(0.0));
    Json zeilen = Json::array();
    for (const auto& m : modell_bestand::modelle()) {
      const auto urteil = modell_bestand::speicher_urteil(m.model_id, umgebung);
      Json orte = Json::array();
      for (const auto& o : m.orte) orte.push_back(Json{{"wo", o.wo}, {"pfad", o.pfad}, {"bereit", o.bereit}});
      const double gb = static_cast<double>(m.soll_bytes) / modell_bestand::GB;
      zeilen.push_back(Json{{"id", m.model_id},
                            {"name", m.name},
                            {"status", m.status()},
                            {"groesse_gb", eine_stelle(gb)},
                            {"ram_gb", m.ram_min_gb},
                            {"geschaetzt", m.geschaetzt},
                            {"lizenz", m.lizenz},
                            {"lizenz_url", m.lizenz_url()},
                            {"orte", orte},
                            {"grund", urteil.ok ? std::string() : urteil.hinweis},
                            {"ram_gesamt_gb", ram_gesamt},
                            {"ram_frei_gb", ram_frei},
                            {"platte_frei_gb", platte_frei},
                            {"platte_noetig_gb", eine_stelle(gb + 0.25)}});
    }
    return als_qml(zeilen);
  } catch (...) {
    return QVariantList();
  }
}

QVariant Hauptbruecke::lizenzen() const {
  QVariantList liste;
  try {
    const auto& k = models_catalog::katalog();
    liste.push_back(eintrag("modelle", k.PARAKEET_MODELL_ID, std::string(models_catalog::PARAKEET_URHEBER),
                            std::string(models_catalog::PARAKEET_LIZENZ), k.PARAKEET_LIZENZ_URL,
                            std::string(models_catalog::PARAKEET_BEARBEITUNG)));
  } catch (const std::exception& e) {
    qDebug("Lizenzeintrag Parakeet: %s", e.what());
  }
  for (const auto& z : LIZENZEN) liste.push_back(eintrag(z.gruppe, z.name, z.urheber, z.lizenz, z.url, z.bearbeitung));
  return liste;
}

QString Hauptbruecke::lizenzOrdner() const {
  try {
    const auto ordner = paths::app_root() / "licenses";
    std::error_code fehler;
    if (std::filesystem::is_directory(ordner, fehler)) return QString::fromStdString(ordner.string());
  } catch (...) {
  }
  return {};
}

QString Hauptbruecke::lizenzText(const QString& kuerzel) const {
  const std::string id = kuerzel.toStdString();
  const auto it = std::find_if(LIZENZ_DATEIEN.begin(), LIZENZ_DATEIEN.end(),
                               [&id](const auto& paar) { return paar.first == id; });
  if (it == LIZENZ_DATEIEN.end()) return {};
  const QString ordner = lizenzOrdner();
  if (ordner.isEmpty()) return {};
  try {
    std::ifstream datei(std::filesystem::path(ordner.toStdString()) / std::string(it->second), std::ios::binary);
    if (!datei) return {};
    std::ostringstream inhalt;
    inhalt << datei.rdbuf();
    if (datei.bad()) return {};
    return QString::fromUtf8(inhalt.str());
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::lizenzOrdnerOeffnen() {
  const QString ordner = lizenzOrdner();
  if (ordner.isEmpty()) return;
  try {
    if (!platform::shell_open(ordner.toStdString())) qDebug("Lizenzordner oeffnen: nicht gestartet");
  } catch (const std::exception& e) {
    qDebug("Lizenzordner oeffnen: %s", e.what());
  }
}

void Hauptbruecke::lizenzUrlOeffnen(const QString& url) {
  const QString adresse = url.trimmed();
  if (adresse.startsWith("https://", Qt::CaseSensitive)) Q_EMIT openUrlRequested(adresse);
}

}  // namespace quorvel::start
