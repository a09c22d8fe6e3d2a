// Our logging's names first: Qt's keyword macros would meet them.
#include "einstellungen_im_speicher.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "attrappen.h"
#include "core/json_text.h"
#include "data_folders.h"
#include "gui_app.h"
#include "phone/bruecke/bruecke.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/qr.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/suche.h"
#include "phone/handy/umschlag.h"
#include "platform/process.h"
#include "test_files.h"

#include <QEventLoop>
#include <QTimer>

// A phone in the test against the real service behind the bridge: it reads
// the pairing text the dialog drew, pairs over HTTP with its own key pair,
// sends a voice note that the real decoder takes, and the interface's list
// shows it transcribed.
namespace quorvel::handy::bruecke {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The real service as the bridge sees it, with two differences: each pairing
// text handed out is kept, as the phone's camera would read it off the
// dialog, and the release into the home network is recorded, not made, so
// the receiver stays on loopback and the test opens nothing beyond this
// machine.
class Beobachtet final : public Dienst {
 public:
  explicit Beobachtet(std::shared_ptr<Dienst> innen) : innen_(std::move(innen)) {}

  std::vector<std::string> qr_texte() const {
    std::lock_guard g(m_);
    return qr_texte_;
  }
  std::vector<std::string> host_wuensche() const {
    std::lock_guard g(m_);
    return host_wuensche_;
  }

  std::string host() const override {
    std::lock_guard g(m_);
    return freigegeben_ ? std::string(HEIMNETZ) : innen_->host();
  }
  bool laeuft() const override { return innen_->laeuft(); }
  int port() const override { return innen_->port(); }
  int start() override { return innen_->start(); }
  void host_setzen(const std::string& host) override {
    std::lock_guard g(m_);
    host_wuensche_.push_back(host);
    freigegeben_ = host == HEIMNETZ;
  }
  std::string relay_link_neu() override { return innen_->relay_link_neu(); }
  std::string qr_text_neu() override {
    std::string text = innen_->qr_text_neu();
    std::lock_guard g(m_);
    qr_texte_.push_back(text);
    return text;
  }
  void code_widerrufen() override { innen_->code_widerrufen(); }
  std::vector<Json> geraete() const override { return innen_->geraete(); }
  std::vector<Json> notizen() const override { return innen_->notizen(); }
  bool notiz_loeschen(const std::string& id) override { return innen_->notiz_loeschen(id); }
  bool abschrift_erneut(const std::string& id) override { return innen_->abschrift_erneut(id); }
  bool entkoppeln(const std::string& id) override { return innen_->entkoppeln(id); }
  Json briefkasten_zustand() const override { return innen_->briefkasten_zustand(); }
  Json briefkasten_verbinden() override { return innen_->briefkasten_verbinden(); }
  void briefkasten_abbrechen() override { innen_->briefkasten_abbrechen(); }
  void briefkasten_pruefen() override { innen_->briefkasten_pruefen(); }
  void briefkasten_trennen() override { innen_->briefkasten_trennen(); }
  Json chat_zustand(const std::string& weg) const override { return innen_->chat_zustand(weg); }
  Json chat_einrichten(const std::string& weg, const std::optional<std::string>& token,
                       std::shared_ptr<std::atomic<bool>> abbruch) override {
    return innen_->chat_einrichten(weg, token, std::move(abbruch));
  }
  void chat_abbrechen() override { innen_->chat_abbrechen(); }
  void chat_nochmal(const std::string& weg) override { innen_->chat_nochmal(weg); }
  void chat_trennen(const std::string& weg) override { innen_->chat_trennen(weg); }

 private:
  std::shared_ptr<Dienst> innen_;
  mutable std::mutex m_;
  bool freigegeben_ = false;
  std::vector<std::string> qr_texte_;
  std::vector<std::string> host_wuensche_;
};

// The announcement in the home network stays silent.
struct StummeAnsage final : suche::Api {
  bool melde(const std::string&, const std::string&, int, const std::map<std::string, std::string>&) override {
    return true;
  }
  void melde_ab() override {}
};

// The pairing codes' timers never come due: the test ends well inside ten
// minutes of virtual time.
struct NieWecker final : dienst::Wecker {
  void abbrechen() override {}
};

// What a phone knows after reading the code and pairing.
struct Telefon {
  std::string k;
  std::string geraet_id;
  std::unique_ptr<httplib::Client> http;
};

class EndeZuEnde : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    dienst::DienstOptionen o;
    o.config = &dienst_cfg;
    o.pc_name = "Büro";
    o.adressen = std::vector<std::string>{"192.168.1.2"};
    o.wecker = [](double, std::function<void()>) -> std::unique_ptr<dienst::Wecker> {
      return std::make_unique<NieWecker>();
    };
    o.suche = std::make_shared<suche::Suche>(
        suche::Quellen{.api_bauen = [] { return std::make_unique<StummeAnsage>(); }});
    // No relay in this test: its every exchange fails, so the dialog falls
    // back to the home-network code as it does when the relay is down.
    o.relay_url = "https://relay.invalid";
    o.relay_anfrage = [this](std::string_view, std::string_view, const briefkasten::netz::Optionen&) {
      ++relay_fragen;
      return briefkasten::netz::Antwort{503, {}, "{}"};
    };
    o.erkenne = [this](std::span<const float> stueck) -> std::optional<std::string> {
      proben += stueck.size();
      return std::string("Milch und Brot");
    };
    o.bei_aenderung = [this] {
      std::lock_guard g(bruecke_m);
      if (bruecke) bruecke->aenderung_melden();
    };
    optionen = std::move(o);

    Optionen bo;
    // Built on the dialog's first need, as the program's seam does.
    bo.lieferant = [this](bool anlegen) -> std::shared_ptr<Dienst> {
      std::lock_guard g(dienst_m);
      if (!beobachtet && anlegen) {
        echt = std::make_shared<dienst::HandyDienst>(work() / "handy", optionen);
        beobachtet = std::make_shared<Beobachtet>(fuer_bruecke(echt));
      }
      return beobachtet;
    };
    bo.config = &cfg;
    bo.firewall = fw;
    bo.wecker = uhr.fabrik();
    std::lock_guard g(bruecke_m);
    bruecke = std::make_unique<HandyBruecke>(nullptr, std::move(bo));
  }
  void TearDown() override {
    if (echt) echt->stop();
    {
      std::lock_guard g(bruecke_m);
      bruecke.reset();
    }
    beobachtet.reset();
    echt.reset();
    DataFolderTest::TearDown();
  }

  // Runs the event loop until `fertig` holds after one of the bridge's
  // `signal`s. The bound only ends a broken run; nothing waits on it.
  template <typename Signal, typename Pred>
  bool warte(Signal signal, Pred fertig) {
    if (fertig()) return true;
    QEventLoop schleife;
    QObject::connect(bruecke.get(), signal, &schleife, [&] {
      if (fertig()) schleife.quit();
    });
    QTimer::singleShot(std::chrono::minutes(2), &schleife, &QEventLoop::quit);
    schleife.exec();
    return fertig();
  }

  // A one-second voice note as a phone records it: Opus in Ogg.
  std::string sprachnotiz() {
    const fs::path p = work() / "notiz.ogg";
    platform::ProcessRequest r;
    r.program = "ffmpeg";
    r.arguments = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "1", "-c:a", "libopus", p.string()};
    r.timeout = std::chrono::minutes(2);
    const auto aus = platform::run_process(r);
    EXPECT_TRUE(aus.ok() && aus.value.exit_code == 0) << aus.value.err;
    return testing::read_file(p);
  }

  // The phone's side of the pairing: its key pair, K from the code's PC key
  // and token, the request to the port the code names.
  Telefon koppeln(const std::string& qr_text) {
    const ordered_json code = qr::lies_qr_text(qr_text);
    const auto paar = schluessel::neues_paar();
    const std::string token = schluessel::b64u_zurueck(code["token"].get<std::string>(), 16);
    Telefon t;
    t.k = schluessel::leite_k(paar.priv, schluessel::b64u_zurueck(code["pc_pub"].get<std::string>(), 32), token);
    // The code's addresses are the home network's; this phone sits on the
    // same machine.
    t.http = std::make_unique<httplib::Client>("127.0.0.1", code["port"].get<int>());
    t.http->set_read_timeout(std::chrono::seconds(60));
    const std::string body = json_text::dump(ordered_json{{"v", 1},
                                                          {"token", code["token"]},
                                                          {"geraet_pub", schluessel::b64u(paar.pub)},
                                                          {"name", "Annas Handy"},
                                                          {"system", "android"}});
    const auto a = t.http->Post("/v1/koppeln", body, "application/json");
    EXPECT_TRUE(a) << httplib::to_string(a.error());
    if (!a) return t;
    EXPECT_EQ(a->status, 200) << a->body;
    const ordered_json antwort = json_text::parse(a->body);
    t.geraet_id = antwort.value("geraet_id", "");
    EXPECT_EQ(antwort.value("pc_name", ""), "Büro");
    EXPECT_EQ(antwort.value("pc_id", ""), code["pc_id"]);
    // The PC proves it holds the same K before the phone sends anything.
    EXPECT_EQ(antwort.value("beweis", ""), schluessel::b64u(schluessel::beweis(t.k, t.geraet_id)));
    return t;
  }

  ordered_json senden(Telefon& t, const std::string& umschlag) {
    const auto a = t.http->Post("/v1/notiz", umschlag, "application/octet-stream");
    EXPECT_TRUE(a) << httplib::to_string(a.error());
    if (!a) return {};
    EXPECT_EQ(a->status, 200) << a->body;
    return json_text::parse(a->body);
  }

  // The pairing dialog up to its code, as a user clicks through it.
  std::string code_zeigen() {
    bruecke->verbinden_oeffnen();
    EXPECT_TRUE(bruecke->dialogOffen());
    EXPECT_TRUE(bruecke->freigabeNoetig());
    bruecke->verbinden_starten();
    EXPECT_TRUE(warte(&HandyBruecke::zustandChanged, [this] { return bruecke->zustand() == QR; }))
        << bruecke->zustand().toStdString() << " " << bruecke->fehlerText().toStdString();
    const auto texte = beobachtet->qr_texte();
    if (texte.size() != 1) {
      ADD_FAILURE() << texte.size() << " Kopplungstexte";
      return {};
    }
    return texte[0];
  }

  testing::EinstellungenImSpeicher dienst_cfg;
  testing::EinstellungenImSpeicher cfg;
  std::shared_ptr<attrappe::Firewall> fw = std::make_shared<attrappe::Firewall>();
  attrappe::Uhr uhr;
  dienst::DienstOptionen optionen;
  std::atomic<int> relay_fragen{0};
  std::atomic<std::size_t> proben{0};
  std::mutex dienst_m;
  std::shared_ptr<dienst::HandyDienst> echt;
  std::shared_ptr<Beobachtet> beobachtet;
  std::mutex bruecke_m;
  std::unique_ptr<HandyBruecke> bruecke;
};

const std::string NOTIZ_ID = "5f0c6a1e-2b7d-4e3a-9c41-8d2e6b0a7f13";

TEST_F(EndeZuEnde, APhonePairsThroughTheDialogAndItsVoiceNoteAppearsTranscribed) {
  const std::string text = code_zeigen();
  ASSERT_FALSE(text.empty());
  // What the dialog draws is the code the phone reads.
  EXPECT_EQ(bruecke->qrMatrix(), qr_matrix(text));
  EXPECT_GT(relay_fragen.load(), 0);
  const int port = echt->port();
  EXPECT_EQ(fw->angelegt, (std::vector<int>{port}));
  EXPECT_EQ(beobachtet->host_wuensche(), (std::vector<std::string>{HEIMNETZ}));
  const ordered_json code = qr::lies_qr_text(text);
  EXPECT_EQ(code["port"], port);
  EXPECT_EQ(code["adressen"], ordered_json::array({"192.168.1.2"}));

  Telefon telefon = koppeln(text);
  ASSERT_FALSE(telefon.geraet_id.empty());
  ASSERT_TRUE(warte(&HandyBruecke::zustandChanged, [this] { return bruecke->zustand() == VERBUNDEN; }));
  EXPECT_EQ(bruecke->verbundenName(), "Annas Handy");
  ASSERT_TRUE(warte(&HandyBruecke::geraeteChanged, [this] { return bruecke->hatGeraete(); }));
  EXPECT_EQ(bruecke->geraete().size(), 1);
  EXPECT_EQ(bruecke->geraete()[0].toMap().value("geraet_id").toString().toStdString(), telefon.geraet_id);
  EXPECT_FALSE(bruecke->freigabeFehlt());

  const std::string ton = sprachnotiz();
  ASSERT_FALSE(ton.empty());
  const std::int64_t erstellt = 1700000000000;
  const ordered_json quittung =
      senden(telefon, umschlag::baue(telefon.k, telefon.geraet_id, NOTIZ_ID, erstellt, 1000, "audio/ogg", ton));
  EXPECT_EQ(quittung, (ordered_json{{"status", "angekommen"}, {"notiz_id", NOTIZ_ID}}));

  const auto fertig = [this] {
    const QVariantList liste = bruecke->notizen();
    return liste.size() == 1 && liste[0].toMap().value("status").toString() == "fertig";
  };
  ASSERT_TRUE(warte(&HandyBruecke::notizenChanged, fertig)) << json_text::dump(ordered_json(echt->notizen()));
  const QVariantMap zeile = bruecke->notizen()[0].toMap();
  EXPECT_EQ(zeile.value("id").toString().toStdString(), NOTIZ_ID);
  EXPECT_EQ(zeile.value("text").toString(), "Milch und Brot");
  EXPECT_EQ(zeile.value("geraet").toString(), "Annas Handy");
  EXPECT_EQ(zeile.value("fehler").toString(), "");
  EXPECT_EQ(bruecke->ersteNotiz(), "Milch und Brot");
  EXPECT_EQ(bruecke->neueZahl(), 1);
  // The recogniser heard the decoded second at 16 kHz, not the file's bytes.
  EXPECT_NEAR(static_cast<double>(proben.load()), 16000.0, 1600.0);

  // The same note again, as a phone resends after a lost answer: one row.
  senden(telefon, umschlag::baue(telefon.k, telefon.geraet_id, NOTIZ_ID, erstellt, 1000, "audio/ogg", ton));
  bruecke->neu_lesen();
  EXPECT_EQ(bruecke->notizen().size(), 1);
}

TEST_F(EndeZuEnde, AControlNoteFromThePairedPhoneSetsTheMailboxWishAndStoresNoNote) {
  const std::string text = code_zeigen();
  ASSERT_FALSE(text.empty());
  Telefon telefon = koppeln(text);
  ASSERT_FALSE(telefon.geraet_id.empty());
  ASSERT_TRUE(warte(&HandyBruecke::zustandChanged, [this] { return bruecke->zustand() == VERBUNDEN; }));
  EXPECT_EQ(bruecke->briefkastenHinweis(), "");

  const std::string steuer_id = "0d9a4c2e-7f1b-4a63-8e25-3c6b9d0f1a24";
  const std::string inhalt = R"({"anbieter":"Nextcloud","konto":"anna@nc.example","server":"https://nc.example"})";
  const ordered_json quittung = senden(telefon, umschlag::baue(telefon.k, telefon.geraet_id, steuer_id, 1700000000500,
                                                               0, umschlag::STEUER_MIME, inhalt));
  EXPECT_EQ(quittung, (ordered_json{{"status", "angekommen"}, {"notiz_id", steuer_id}}));
  ASSERT_TRUE(warte(&HandyBruecke::briefkastenChanged, [this] { return bruecke->briefkastenHinweis() == "verbinden"; }));
  EXPECT_EQ(bruecke->briefkastenAnbieter(), "Nextcloud");
  EXPECT_EQ(bruecke->briefkastenKonto(), "anna@nc.example");
  EXPECT_FALSE(bruecke->briefkastenVerbunden());
  EXPECT_TRUE(bruecke->notizen().isEmpty());
  EXPECT_TRUE(echt->notizen().empty());

  // A control note sealed under another key is refused and changes nothing.
  const std::string falsch = std::string(32, '\x05');
  const auto a = telefon.http->Post("/v1/notiz",
                                    umschlag::baue(falsch, telefon.geraet_id, "1e2d3c4b-5a69-4788-9a0b-c1d2e3f4a5b6",
                                                   1700000000900, 0, umschlag::STEUER_MIME,
                                                   R"({"anbieter":"dropbox","konto":"mallory"})"),
                                    "application/octet-stream");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 403);
  bruecke->neu_lesen();
  EXPECT_EQ(bruecke->briefkastenKonto(), "anna@nc.example");
}

}  // namespace
}  // namespace quorvel::handy::bruecke
