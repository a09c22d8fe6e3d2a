#include "discord/bot/einstellungen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/schreibsperre.h"
#include "discord/bot_kern/fehler.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::discord_bot::einstellungen {
namespace {

using Json = nlohmann::ordered_json;
using fehler::DiscordBotFehler;

std::string satz_von(const Json& teil, const Json& basis = STANDARD()) {
  try {
    pruefen(teil, basis);
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.code(), "einstellung");
    return f.text();
  }
  return "";
}

struct Falsch {
  const char* name;
  Json teil;
  const char* satz;
};

class Abgelehnt : public ::testing::TestWithParam<Falsch> {};

TEST_P(Abgelehnt, MitSeinemSatz) {
  const Json vorher = STANDARD();
  EXPECT_EQ(satz_von(GetParam().teil), GetParam().satz);
  EXPECT_EQ(STANDARD(), vorher);
}

const char* FOLGE = "Das Zeitfenster für Nachfragen muss zwischen 0 und 60 Sekunden liegen.";
const char* LAUT = "Die Lautstärke muss zwischen 0 und 1 liegen.";
const char* ID = "Server und Kanal müssen als Zahlen-Kennung angegeben werden.";
const char* FEAT = "Die Zusatzfunktionen müssen Suche und Gedächtnis mit An oder Aus sein.";
const char* KIFMT = "Die KI-Auswahl hat ein falsches Format.";

INSTANTIATE_TEST_SUITE_P(
    Faelle, Abgelehnt,
    ::testing::Values(
        Falsch{"kein_objekt", Json::array(), "Die Einstellungen haben ein falsches Format."},
        Falsch{"unbekannt", Json{{"guildid", "1"}}, "Die Einstellung „guildid“ gibt es nicht."},
        Falsch{"name_zahl", Json{{"name", 3}}, "Der Name muss ein Text sein."},
        Falsch{"folge_61", Json{{"followupSeconds", 61}}, FOLGE},
        Falsch{"folge_minus", Json{{"followupSeconds", -1}}, FOLGE},
        Falsch{"folge_bruch", Json{{"followupSeconds", 10.5}}, FOLGE},
        Falsch{"folge_ganz_als_float", Json{{"followupSeconds", 10.0}}, FOLGE},
        Falsch{"folge_bool", Json{{"followupSeconds", true}}, FOLGE},
        Falsch{"laut_bool", Json{{"volume", true}}, LAUT},
        Falsch{"laut_101", Json{{"volume", 1.01}}, LAUT},
        Falsch{"laut_minus", Json{{"volume", -0.1}}, LAUT},
        Falsch{"laut_nan", Json{{"volume", std::nan("")}}, LAUT},
        Falsch{"laut_unendlich", Json{{"volume", INFINITY}}, LAUT},
        Falsch{"id_33", Json{{"guildId", std::string(33, '1')}}, ID},
        Falsch{"id_buchstabe", Json{{"guildId", "12a4"}}, ID},
        Falsch{"id_zahl", Json{{"voiceChannelId", 12}}, ID},
        Falsch{"id_zeilenende", Json{{"guildId", "123\n"}}, ID},
        Falsch{"features_fremd", Json{{"features", {{"tts", true}}}}, FEAT},
        Falsch{"features_eins", Json{{"features", {{"memory", 1}}}}, FEAT},
        Falsch{"persona", Json{{"persona", "Kumpel"}}, "Den Charakter gibt es nicht. Wähle Kumpel, Sachlich oder Frech."},
        Falsch{"modus", Json{{"modus", 1}}, "Diesen Modus gibt es nicht. Wähle Vollgas oder Spiel."},
        Falsch{"ki_datei_leer", Json{{"ki", {{"art", "datei"}}}}, "Wähle eine Modelldatei."},
        Falsch{"ki_datei_blank", Json{{"ki", {{"art", "datei"}, {"pfad", "  \t"}}}}, KIFMT},
        Falsch{"ki_datei_leerzeichen", Json{{"ki", {{"art", "datei"}, {"pfad", "   "}}}}, "Wähle eine Modelldatei."},
        Falsch{"ki_ollama_leer", Json{{"ki", {{"art", "ollama"}}}}, "Wähle ein Modell aus Ollama."},
        Falsch{"ki_stufe_gross", Json{{"ki", {{"stufe", "Leicht"}}}},
               "Diese KI-Stufe gibt es nicht. Wähle Leicht, Mittel oder Stark."},
        Falsch{"ki_art", Json{{"ki", {{"art", "quatsch"}}}}, "Diese Art von KI gibt es nicht."},
        Falsch{"ki_fremdes_feld", Json{{"ki", {{"token", "x"}}}}, KIFMT},
        Falsch{"ki_tab", Json{{"ki", {{"pfad", "a\tb"}}}}, KIFMT},
        Falsch{"ki_1025", Json{{"ki", {{"anzeige", std::string(1025, 'x')}}}}, KIFMT},
        Falsch{"erstes_von_mehreren", Json{{"persona", "frech"}, {"volume", 5}, {"modus", "x"}}, LAUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Einstellungen, AngenommeneWerte) {
  const Json basis = STANDARD();
  EXPECT_EQ(pruefen(Json::object(), basis), basis);
  auto neu = pruefen(Json{{"name", "Max"}, {"volume", 1}, {"followupSeconds", 60}, {"guildId", std::string(32, '7')},
                          {"voiceChannelId", ""}, {"features", {{"memory", false}}}},
                     basis);
  EXPECT_EQ(neu["name"], "Quorvel");
  EXPECT_TRUE(neu["volume"].is_number_float());
  EXPECT_EQ(neu["volume"].get<double>(), 1.0);
  EXPECT_EQ(neu["followupSeconds"], 60);
  EXPECT_EQ(neu["features"], (Json{{"search", true}, {"memory", false}}));
  EXPECT_EQ(pruefen(Json{{"volume", 0}}, basis)["volume"].dump(), "0.0");
  EXPECT_EQ(pruefen(Json{{"followupSeconds", 0}}, basis)["followupSeconds"], 0);

  auto ki = pruefen(Json{{"ki", {{"art", "ollama"}, {"ollama", "qwen3:4b"}}}}, basis)["ki"];
  EXPECT_EQ(ki, (Json{{"art", "ollama"}, {"stufe", ""}, {"pfad", ""}, {"ollama", "qwen3:4b"}, {"anzeige", ""}}));
  EXPECT_NO_THROW(pruefen(Json{{"ki", {{"anzeige", std::string(1024, 'x')}}}}, basis));
  // Counted in characters, not bytes.
  std::string umlaute;
  for (int i = 0; i < 1024; ++i) umlaute += "ä";
  EXPECT_NO_THROW(pruefen(Json{{"ki", {{"anzeige", umlaute}}}}, basis));
  EXPECT_EQ(basis, STANDARD());
}

TEST(Einstellungen, FuerBotNurDieNeunFelder) {
  auto bot = fuer_bot(STANDARD());
  std::vector<std::string> namen;
  for (const auto& [k, _] : bot.items()) namen.push_back(k);
  EXPECT_EQ(namen, (std::vector<std::string>(BOT_FELDER.begin(), BOT_FELDER.end())));
}

class Datei : public testing::DataFolderTest {
 protected:
  std::filesystem::path pfad() const { return work() / "einstellungen.json"; }
  Json mit(const std::string& bytes) {
    testing::write_file(pfad(), bytes);
    return laden(pfad());
  }
};

TEST_F(Datei, KaputteDateienGebenDieStandards) {
  EXPECT_EQ(laden(pfad()), STANDARD());
  for (std::string bytes : {std::string(""), std::string("[1,2]"), std::string("{\"persona\": \"frech\xff\"}"),
                            std::string("\xEF\xBB\xBF{\"persona\": \"frech\"}"), std::string("{kaputt")}) {
    EXPECT_EQ(mit(bytes), STANDARD()) << bytes;
  }
}

TEST_F(Datei, FelderEinzelnGeprueft) {
  auto alt = mit("{}");
  EXPECT_EQ(alt["ki"], (Json{{"art", "stufe"}, {"stufe", "leicht"}, {"pfad", ""}, {"ollama", ""}, {"anzeige", ""}}));
  auto stand = mit(R"({"volume": 2, "persona": "frech", "name": "Max", "token": "geheim", "ki": {"art": "quatsch"}})");
  EXPECT_EQ(stand["volume"], 0.8);
  EXPECT_EQ(stand["persona"], "frech");
  EXPECT_EQ(stand["name"], "Quorvel");
  EXPECT_FALSE(stand.contains("token"));
  EXPECT_EQ(stand["ki"], STANDARD()["ki"]);
}

TEST_F(Datei, GespeichertesBildIstFest) {
  auto daten = pruefen(Json{{"persona", "sachlich"}, {"ki", {{"anzeige", "Grün"}}}}, STANDARD());
  speichern(pfad(), daten);
  const std::string erwartet =
      "{\r\n"
      "  \"name\": \"Quorvel\",\r\n"
      "  \"persona\": \"sachlich\",\r\n"
      "  \"answerLength\": \"kurz\",\r\n"
      "  \"followupSeconds\": 10,\r\n"
      "  \"interrupt\": \"stoppwort\",\r\n"
      "  \"volume\": 0.8,\r\n"
      "  \"guildId\": \"\",\r\n"
      "  \"voiceChannelId\": \"\",\r\n"
      "  \"features\": {\r\n"
      "    \"search\": true,\r\n"
      "    \"memory\": true\r\n"
      "  },\r\n"
      "  \"ki\": {\r\n"
      "    \"art\": \"stufe\",\r\n"
      "    \"stufe\": \"\",\r\n"
      "    \"pfad\": \"\",\r\n"
      "    \"ollama\": \"\",\r\n"
      "    \"anzeige\": \"Grün\"\r\n"
      "  },\r\n"
      "  \"modus\": \"vollgas\"\r\n"
      "}";
  EXPECT_EQ(testing::read_file(pfad()), erwartet);
  EXPECT_EQ(laden(pfad()), daten);
  EXPECT_FALSE(std::filesystem::exists(work() / "einstellungen.tmp"));
}

TEST_F(Datei, FehlgeschlagenesSpeichernLaesstDieDateiStehen) {
  speichern(pfad(), STANDARD());
  const auto vorher = testing::read_file(pfad());
  atomic_file::set_fault_injector([](atomic_file::Step step, const std::filesystem::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  try {
    speichern(pfad(), pruefen(Json{{"persona", "frech"}}, STANDARD()));
    ADD_FAILURE() << "kein Fehler";
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.code(), "einstellung_speichern");
    EXPECT_EQ(f.text(), "Die Einstellungen konnten nicht gespeichert werden.");
  }
  atomic_file::set_fault_injector({});
  EXPECT_EQ(testing::read_file(pfad()), vorher);
}

TEST_F(Datei, SchreibsperreSchuetztDenEchtenOrdner) {
  ASSERT_TRUE(schreibsperre::ist_scharf());
  auto echte = schreibsperre::geschuetzte();
  ASSERT_FALSE(echte.empty());
  EXPECT_THROW(speichern(echte.front() / "discord-bot" / "einstellungen.json", STANDARD()), schreibsperre::SperreVerletzt);
}

}  // namespace
}  // namespace quorvel::discord_bot::einstellungen
