#include "phone/mailbox/nextcloud.h"

#include <gtest/gtest.h>

#include "webdav_fake.h"

namespace quorvel::handy::briefkasten::nextcloud {
namespace {

using testing::WebdavFake;

// "Basic " + Base64 of "anna b@x/y:geheim-pass".
const std::string AUTH = "Basic YW5uYSBiQHgveTpnZWhlaW0tcGFzcw==";
const std::string NUTZER = "anna b@x/y";
const std::string PC = "PC_id-1";
const std::string ORDNER = "/sub/remote.php/dav/files/anna%20b%40x%2Fy/Quorvel%20Notizen/PC_id-1/";
const std::string NOTIZ = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(NextcloudServer, AddressesAreNormalisedAndChecked) {
  const struct {
    const char* roh;
    const char* erwartet;  // or the error
  } faelle[] = {
      {"  cloud.example.org///  ", "https://cloud.example.org"},
      {"https://cloud.example.org:8443/nextcloud/", "https://cloud.example.org:8443/nextcloud"},
      {"https://cloud.example.org/index.php", "https://cloud.example.org/index.php"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://cloud.example.org", "Adresse nicht erlaubt (nur https)"},
      {"ftp://cloud.example.org", "Adresse nicht erlaubt (nur https)"},
      {"  //  ", "Server fehlt"},
      {"", "Server fehlt"},
  };
  for (const auto& f : faelle) {
    std::string ergebnis;
    try {
      ergebnis = server_normalisieren(f.roh);
    } catch (const BriefkastenFehler& e) {
      ergebnis = e.what();
    }
    EXPECT_EQ(ergebnis, f.erwartet) << f.roh;
  }
  const Nextcloud n("cloud.example.org/sub/", NUTZER, "p", PC);
  EXPECT_EQ(n.url({"quittung", "a/b c"}),
            "https://cloud.example.org/sub/remote.php/dav/files/anna%20b%40x%2Fy/Quorvel%20Notizen/PC_id-1/quittung/a%2Fb%20c");
}

TEST(NextcloudListe, OnlyFilesOfTheAnswerAreEntries) {
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:" xmlns:x="urn:other">
 <d:response><d:href>/f/eingang/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/a%20b.qvn</d:href><d:propstat><d:prop><d:getcontentlength>12</d:getcontentlength></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/unter/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/schraeg/</d:href></d:response>
 <d:response><d:href></d:href></d:response>
 <d:response><d:href>///</d:href></d:response>
 <d:response><d:href>/f/eingang/leer</d:href><d:propstat><d:prop><d:getcontentlength></d:getcontentlength></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/minus</d:href><d:propstat><d:prop><d:getcontentlength>-1</d:getcontentlength></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/blank</d:href><d:propstat><d:prop><d:getcontentlength> 5</d:getcontentlength></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/null</d:href><d:propstat><d:prop><d:getcontentlength>0</d:getcontentlength><x:getcontentlength>9</x:getcontentlength></d:prop></d:propstat></d:response>
 <d:response><d:href>/f/eingang/plus+%C3%BC%FF</d:href></d:response>
 <x:response><d:href>/f/fremd</d:href></x:response>
</d:multistatus>)";
  EXPECT_EQ(eintraege_aus(xml), (std::vector<Eintrag>{{"a b.qvn", "a b.qvn", 12},
                                                      {"schraeg", "schraeg", std::nullopt},
                                                      {"leer", "leer", std::nullopt},
                                                      {"minus", "minus", std::nullopt},
                                                      {"blank", "blank", std::nullopt},
                                                      {"null", "null", 0},
                                                      {"plus+ü\uFFFD", "plus+ü\uFFFD", std::nullopt}}));
  // The prefix does not matter, the namespace does.
  EXPECT_EQ(eintraege_aus(R"(<multistatus xmlns="DAV:"><response><href>/a/b</href></response></multistatus>)").size(), 1u);
  EXPECT_EQ(eintraege_aus("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><z:multistatus xmlns:z=\"DAV:\"><z:response>"
                          "<z:href>/a/gr\xfcn</z:href></z:response></z:multistatus>")[0].name,
            "grün");
  for (const std::string& kaputt : {std::string("kein xml"), xml.substr(0, xml.size() / 2), std::string(),
                                   std::string(R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><m xmlns="DAV:">&b;</m>)")}) {
    EXPECT_EQ(fehler_von([&] { eintraege_aus(kaputt); }), "Nextcloud-Liste: kein XML") << kaputt;
  }
}

class NextcloudFake : public ::testing::Test {
 protected:
  WebdavFake dav{AUTH};
  Nextcloud box{dav.url() + "/sub//", NUTZER, "geheim-pass", PC};
};

TEST_F(NextcloudFake, ThePcEmptiesItsInboxAndLeavesReceipts) {
  EXPECT_FALSE(box.pruefe_ordner());
  EXPECT_TRUE(box.liste_eingang().empty());
  dav.lege(ORDNER);
  dav.lege(ORDNER + "eingang/");
  dav.lege(ORDNER + "eingang/" + NOTIZ + ".qvn", std::string("QVN1\0xyz", 8));
  dav.lege(ORDNER + "eingang/leer%20name.qvn", "");
  EXPECT_TRUE(box.pruefe_ordner());
  const auto liste = box.liste_eingang();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0], (Eintrag{NOTIZ + ".qvn", NOTIZ + ".qvn", 8}));
  EXPECT_EQ(liste[1].name, "leer name.qvn");
  EXPECT_EQ(box.lade(liste[0], 8), std::string("QVN1\0xyz", 8));
  EXPECT_EQ(fehler_von([&] { box.lade(liste[0], 7); }), "Antwort zu gross");
  EXPECT_EQ(box.lade(liste[1], 8), "");
  box.lege_quittung(NOTIZ);
  EXPECT_TRUE(dav.da(ORDNER + "quittung/" + NOTIZ));
  box.loesche(liste[0]);
  box.loesche(liste[0]);
  EXPECT_EQ(box.liste_eingang().size(), 1u);
  // The receipt's folder was made once; the second receipt finds it.
  box.lege_quittung("zweite");
  std::size_t mkcol = 0;
  for (const auto& a : dav.anfragen()) {
    mkcol += a.methode == "MKCOL";
    EXPECT_EQ(a.kopf.at("authorization"), AUTH);
    EXPECT_EQ(a.kopf.at("user-agent"), "Quorvel");
    if (a.methode == "PROPFIND" && a.kopf.at("depth") == "1") {
      EXPECT_EQ(a.body, R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:"><d:prop><d:getcontentlength/><d:resourcetype/></d:prop></d:propfind>)");
      EXPECT_EQ(a.kopf.at("content-type"), "application/xml");
    }
  }
  EXPECT_EQ(mkcol, 1u);
}

TEST_F(NextcloudFake, StatusesBecomeTheirErrors) {
  int status = 0;
  dav.eingriff([&](const WebdavFake::Anfrage&, const testing::RohServer::Sender&) -> std::optional<std::string> {
    return testing::RohServer::antwort(status, "");
  });
  const Eintrag e{"x.qvn", "x.qvn", std::nullopt};
  const struct {
    int status;
    std::function<void()> op;
    const char* fehler;
  } faelle[] = {
      {401, [&] { box.pruefe_ordner(); }, "Anmeldung abgelehnt"},
      {403, [&] { box.liste_eingang(); }, "Nextcloud-Liste: HTTP 403"},
      {301, [&] { box.liste_eingang(); }, "Nextcloud-Liste: HTTP 301"},
      {207, [&] { box.liste_eingang(); }, "Nextcloud-Liste: kein XML"},
      {500, [&] { box.lade(e, 10); }, "Nextcloud-Laden: HTTP 500"},
      {403, [&] { box.loesche(e); }, "Nextcloud-Loeschen: HTTP 403"},
      {404, [&] { box.loesche(e); }, ""},
      {500, [&] { box.pruefe_ordner(); }, "Nextcloud-Ordner: HTTP 500"},
      {500, [&] { box.lege_quittung(NOTIZ); }, "Nextcloud-Quittung: HTTP 500"},
  };
  for (const auto& f : faelle) {
    status = f.status;
    EXPECT_EQ(fehler_von(f.op), f.fehler) << f.status;
  }
  status = 401;
  EXPECT_THROW(box.lade(e, 10), AnmeldungAbgelaufen);
}

TEST_F(NextcloudFake, AReceiptWhoseFolderIsMissingGetsOneFolderAndOneMorePut) {
  // PUT, MKCOL and the repeated PUT answered from a script.
  const struct {
    std::vector<int> antworten;
    const char* fehler;
  } faelle[] = {
      {{409, 405, 201}, ""},
      {{404, 201, 204}, ""},
      {{409, 409}, "Nextcloud-Ordner: HTTP 409"},
      {{409, 201, 404}, "Nextcloud-Quittung: HTTP 404"},
  };
  for (const auto& f : faelle) {
    std::size_t n = 0;
    std::vector<std::string> methoden;
    dav.eingriff([&](const WebdavFake::Anfrage& a, const testing::RohServer::Sender&) -> std::optional<std::string> {
      methoden.push_back(a.methode);
      return testing::RohServer::antwort(n < f.antworten.size() ? f.antworten[n++] : 599, "");
    });
    EXPECT_EQ(fehler_von([&] { box.lege_quittung(NOTIZ); }), f.fehler);
    std::vector<std::string> erwartet{"PUT", "MKCOL", "PUT"};
    erwartet.resize(f.antworten.size());
    EXPECT_EQ(methoden, erwartet);
  }
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::nextcloud
