#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>

#include "konto/speicher/postgres_verbindung.h"
#include "konto/speicher/schema.h"
#include "konto/speicher/schreibschlange.h"
#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher {
namespace {

using pg::Ergebnis;
using pg::Konflikt;
using pg::Verbindung;
using pg::Werte;

// Connections per service instance. A rotation holds its connection while
// the server syncs the commit, and the server syncs the commits waiting
// together at once: the more connections, the more rotations share a
// sync. Under the load bench's 100 clients the refresh p50 fell from 16
// connections (45 ms) over 32 (37 ms) to 64 (31 ms) and 100 (25 ms); 64
// keeps most of that and leaves a server at the default limit of 100
// room for its own and an operator's sessions. Several instances on one
// server need its limit raised.
constexpr int POOL_GROESSE = 64;

// Writers of rotations per service instance, each with its own queue and
// a connection of the pool while it writes. A writer's backend runs its
// group's statements one after another, about 200 us a rotation with the
// reads of its answer, so a request waits for the group before its own
// and then for its own: with four writers a group was 12 rotations and a
// cycle 2.5 ms. Under the load bench's 100 clients (a machine loaded 5 to
// 12, runs alternated) the refresh p50 went from 4.7 to 5.0 ms with four
// writers over 3.6 to 3.8 with six and 3.2 to 3.9 with eight, 3.7 to 3.9
// with ten, 3.9 to 4.3 with twelve and 4.4 to 4.6 with sixteen: past eight
// the groups are too small to save what a group costs (BEGIN, COMMIT and
// its sync, waking the writer), and a rotation costs its writer more as
// more backends change the same tables at once (200 us with four writers,
// 260 with eight, 500 with sixteen).
constexpr int SCHREIBER = 8;

// Any fixed number: instances starting together take this lock, so only
// one of them migrates and the others see the result.
constexpr int64_t MIGRATIONS_SPERRE = 0x6b6f6e746f;

using schema::KONTO_SPALTEN;
using schema::SITZUNG_SPALTEN;

// A rotation is five statements; run as one function they cost one round
// trip instead of seven with the transaction around them. Each statement
// in it sees what committed before it, as in a transaction of our own:
// the row lock makes a second instance with the same token wait and then
// read it as consumed, one token, one successor. The columns are those of
// schema::ERNEUERUNG_LESEN; no row when the token is unknown or the
// proposed successor taken. The row is filled into the function's own
// result columns and returned as it stands, and the successor is looked
// up only when the token has one: each extra statement, and the subquery
// planned into the lock's, was executor set-up on every rotation. The
// name carries its version: a changed body gets a new name, so instances
// of two releases each call their own.
constexpr std::string_view ERNEUERN = "konto_erneuern_v2";
constexpr std::string_view ERNEUERN_ANLEGEN = R"(
CREATE OR REPLACE FUNCTION konto_erneuern_v2(p_alt TEXT, p_neu TEXT, p_geheim TEXT, p_version TEXT, p_jetzt BIGINT,
                                             p_vergessen_vor BIGINT)
RETURNS TABLE (sitzung TEXT, konto TEXT, fingerprint TEXT, verbraucht BIGINT, nachfolger TEXT, geheim TEXT,
               beendet BIGINT, nachfolger_verbraucht BIGINT)
LANGUAGE plpgsql AS $body$
BEGIN
  SELECT r.sitzung_id, s.konto_id, s.fingerprint, r.verbraucht_at, r.nachfolger_hash, r.nachfolger_geheim, s.beendet_at
    INTO sitzung, konto, fingerprint, verbraucht, nachfolger, geheim, beendet
    FROM refresh_tokens r JOIN sitzungen s ON s.id = r.sitzung_id WHERE r.hash = p_alt FOR UPDATE OF r;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF nachfolger IS NOT NULL THEN
    SELECT n.verbraucht_at INTO nachfolger_verbraucht FROM refresh_tokens n WHERE n.hash = nachfolger;
  END IF;
  IF beendet = 0 AND verbraucht = 0 THEN
    INSERT INTO refresh_tokens (hash, sitzung_id, erstellt_at) VALUES (p_neu, sitzung, p_jetzt)
      ON CONFLICT DO NOTHING;
    IF NOT FOUND THEN
      RETURN;
    END IF;
    UPDATE refresh_tokens SET verbraucht_at = p_jetzt, nachfolger_hash = p_neu, nachfolger_geheim = p_geheim
      WHERE hash = p_alt;
    DELETE FROM refresh_tokens WHERE sitzung_id = sitzung AND verbraucht_at > 0 AND verbraucht_at < p_vergessen_vor;
    UPDATE sitzungen SET app_version = CASE WHEN p_version = '' THEN app_version ELSE p_version END, zuletzt_at = p_jetzt
      WHERE id = sitzung;
  END IF;
  RETURN NEXT;
END
$body$)";

Werte konto_werte(const Konto& k) {
  Werte w;
  schema::konto_felder(k, [&](const auto& wert) { w << wert; });
  return w;
}

std::vector<Sitzung> sitzungen_aus(const Ergebnis& e) {
  std::vector<Sitzung> liste;
  for (int z = 0; z < e.zeilen(); ++z) liste.push_back(schema::sitzung_aus(pg::Zeile(e, z)));
  return liste;
}

// Days written one after another, each as its length in bytes, ':' and
// the day itself.
std::vector<std::string> tage_aus(std::string_view text) {
  std::vector<std::string> tage;
  while (!text.empty()) {
    const auto trenner = text.find(':');
    size_t laenge = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + std::min(trenner, text.size()), laenge);
    if (trenner == std::string_view::npos || fehler != std::errc() || ende != text.data() + trenner ||
        laenge > text.size() - trenner - 1)
      throw SpeicherFehler("[konto] postgres: days in an unknown form");
    tage.emplace_back(text.substr(trenner + 1, laenge));
    text.remove_prefix(trenner + 1 + laenge);
  }
  return tage;
}

std::vector<std::string> spalte_aus(const Ergebnis& e) {
  std::vector<std::string> liste;
  for (int z = 0; z < e.zeilen(); ++z) liste.push_back(e.text(z, 0));
  return liste;
}

class PostgresSpeicher final : public Speicher {
 public:
  PostgresSpeicher(std::string url, PostgresNaehte naehte)
      : pool_(std::move(url), POOL_GROESSE), naehte_(std::move(naehte)) {
    migrieren();
    const int n = naehte_.schreiber > 0 ? naehte_.schreiber : SCHREIBER;
    for (int i = 0; i < n; ++i)
      schreiber_.push_back(std::make_unique<Warteschlange>(
          [this](const Warteschlange::Gruppe& g) { gruppe_schreiben(g); }, naehte_.eingereiht));
  }

  int schema_version() override {
    int v = 0;
    pool_.lesen([&](Verbindung& c) { v = static_cast<int>(c.ausfuehren("SELECT version FROM schema_stand").zahl(0, 0)); });
    return v;
  }

  bool konto_anlegen(const Konto& konto) override {
    return aendert_eine("INSERT INTO konten (" + std::string(KONTO_SPALTEN) +
                            ") VALUES ($1,$2,NULLIF($3::text,''),$4,$5,$6,NULLIF($7::text,''),$8,$9,$10,$11,$12,$13,"
                            "$14,$15,$16,$17,$18,$19,$20,$21) ON CONFLICT DO NOTHING",
                        konto_werte(konto));
  }

  std::optional<Konto> konto(std::string_view id) override { return konto_wo("id", id); }
  std::optional<Konto> konto_nach_email(std::string_view email_norm) override {
    return konto_wo("email_norm", email_norm);
  }
  std::optional<Konto> konto_nach_gast(std::string_view gast_schluessel) override {
    return konto_wo("gast_schluessel", gast_schluessel);
  }

  bool konto_speichern(const Konto& konto) override {
    Werte w = konto_werte(konto);
    w << konto.id;
    return aendert_eine(
        "UPDATE konten SET id=$1, email=$2, email_norm=NULLIF($3::text,''), passwort_hash=$4, bestaetigt=$5, "
        "gast=$6, gast_schluessel=NULLIF($7::text,''), erstellt_at=$8, totp_geheim=$9, totp_aktiv=$10, "
        "totp_letzter_schritt=$11, totp_reserve=$12, einstellungen=$13, onboarded=$14, avatar=$15, "
        "legal_terms_version=$16, legal_privacy_version=$17, legal_sprache=$18, legal_at=$19, "
        "loeschung_faellig_at=$20, version=$21::bigint+1 WHERE id=$22 AND version=$21::bigint",
        w);
  }

  void konto_entfernen(std::string_view id) override {
    // Tokens and reports hang on sessions, sessions and codes on accounts:
    // the foreign keys cascade.
    schreiben("DELETE FROM konten WHERE id=$1", Werte() << id);
  }

  std::vector<std::string> faellige_loeschungen(int64_t jetzt) override {
    std::vector<std::string> ids;
    pool_.lesen([&](Verbindung& c) {
      ids = spalte_aus(c.ausfuehren(
          "SELECT id FROM konten WHERE loeschung_faellig_at > 0 AND loeschung_faellig_at <= $1 ORDER BY id",
          Werte() << jetzt));
    });
    return ids;
  }

  bool sitzung_anlegen(const Sitzung& s, std::string_view refresh_hash,
                       std::optional<int64_t> konto_version) override {
    bool angelegt = false;
    try {
      pool_.transaktion([&](Verbindung& c) {
        angelegt = false;
        // The row lock makes a second sign-in of the account wait here, then
        // find the version moved on.
        if (konto_version && c.ausfuehren("UPDATE konten SET version=version+1 WHERE id=$1 AND version=$2",
                                          Werte() << s.konto_id << *konto_version)
                                     .betroffen() != 1)
          return;
        c.ausfuehren("INSERT INTO sitzungen (" + std::string(SITZUNG_SPALTEN) + ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9)",
                     Werte() << s.id << s.konto_id << s.fingerprint << s.device_name << s.app_version << s.kanal
                             << s.erstellt_at << s.zuletzt_at << s.beendet_at);
        c.ausfuehren("INSERT INTO refresh_tokens (hash, sitzung_id, erstellt_at) VALUES ($1,$2,$3)",
                     Werte() << refresh_hash << s.id << s.erstellt_at);
        angelegt = true;
      });
    } catch (const Konflikt&) {
      throw SpeicherFehler("[konto] postgres: constraint");
    }
    return angelegt;
  }

  std::optional<Sitzung> sitzung(std::string_view id) override {
    auto liste = sitzungen_wo("id=$1", Werte() << id);
    if (liste.empty()) return std::nullopt;
    return liste.front();
  }

  std::optional<std::pair<Sitzung, Konto>> sitzung_mit_konto(std::string_view sitzung_id) override {
    static const std::string sql = schema::sitzung_mit_konto_lesen() + "$1";
    std::optional<std::pair<Sitzung, Konto>> paar;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(sql, Werte() << sitzung_id);
      if (r.zeilen() > 0) paar = schema::sitzung_mit_konto_aus(pg::Zeile(r, 0));
    });
    return paar;
  }

  std::vector<Sitzung> aktive_sitzungen(std::string_view konto_id) override {
    return sitzungen_wo("konto_id=$1 AND beendet_at=0 ORDER BY erstellt_at, id", Werte() << konto_id);
  }

  void sitzung_beenden(std::string_view id, int64_t jetzt) override {
    schreiben("UPDATE sitzungen SET beendet_at=$1 WHERE id=$2 AND beendet_at=0", Werte() << jetzt << id);
  }

  void alle_sitzungen_beenden(std::string_view konto_id, int64_t jetzt, std::string_view ausser) override {
    schreiben("UPDATE sitzungen SET beendet_at=$1 WHERE konto_id=$2 AND beendet_at=0 AND id<>$3",
              Werte() << jetzt << konto_id << ausser);
  }

  void sitzung_umhaengen(std::string_view id, std::string_view konto_id) override {
    schreiben("UPDATE sitzungen SET konto_id=$1 WHERE id=$2", Werte() << konto_id << id);
  }

  void sitzung_vermerken(std::string_view id, std::string_view app_version, int64_t jetzt) override {
    schreiben(schema::SITZUNG_VERMERKEN, Werte() << app_version << jetzt << id);
  }

  void bericht_ablegen(std::string_view sitzung_id, std::string_view art, std::string_view json,
                       int64_t jetzt) override {
    try {
      schreiben("INSERT INTO berichte (sitzung_id, art, json, at) VALUES ($1,$2,$3,$4)",
                Werte() << sitzung_id << art << json << jetzt);
    } catch (const Konflikt&) {
      throw SpeicherFehler("[konto] postgres: constraint");
    }
  }

  std::vector<std::string> berichte(std::string_view sitzung_id, std::string_view art) override {
    std::vector<std::string> liste;
    pool_.lesen([&](Verbindung& c) {
      liste = spalte_aus(c.ausfuehren("SELECT json FROM berichte WHERE sitzung_id=$1 AND art=$2 ORDER BY nr",
                                      Werte() << sitzung_id << art));
    });
    return liste;
  }

  Erneuerung erneuern(std::string_view alt_hash, std::string_view neu_hash, std::string_view neu_geheim,
                      std::string_view app_version, int64_t jetzt) override {
    static const std::string sql = "SELECT * FROM " + std::string(ERNEUERN) + "($1,$2,$3,$4,$5,$6)";
    Erneuerung e;
    Werte w;
    w << alt_hash << neu_hash << neu_geheim << app_version << jetzt << jetzt - VERBRAUCHT_AUFBEWAHREN_S;
    drehen(alt_hash, sql, w,
           [&](const Ergebnis& r) { e = r.zeilen() > 0 ? schema::erneuerung_aus(pg::Zeile(r, 0)) : Erneuerung{}; });
    return e;
  }

  ErneuerungMitStand erneuern_und_lesen(std::string_view alt_hash, std::string_view neu_hash,
                                        std::string_view neu_geheim, std::string_view app_version, int64_t jetzt,
                                        const std::vector<std::pair<std::string, std::string>>& spannen) override {
    // The rotation, the session's account and its words in one statement:
    // one round trip and one commit, where the three of them each waited
    // for a connection again under load. The function runs once, and to
    // its end, for the row that every read takes its account from; the
    // reads see the account as it stood when the statement began, which
    // the rotation does not touch. The days come as one text, each behind
    // its length in bytes, so that the account's row is not repeated for
    // every day. The function gives one row at most; without the LIMIT the
    // planner took it for a thousand, found the plan for the values at hand
    // cheaper every time and planned the statement anew on every call.
    std::string sql = "WITH e AS MATERIALIZED (SELECT * FROM " + std::string(ERNEUERN) +
                      "($1,$2,$3,$4,$5,$6) LIMIT 1) SELECT e.*, (SELECT string_agg(octet_length(a.tag)::text || ':' "
                      "|| a.tag, '' ORDER BY a.tag) FROM lb_aktiv a WHERE a.konto_id=e.konto)";
    Werte w;
    w << alt_hash << neu_hash << neu_geheim << app_version << jetzt << jetzt - VERBRAUCHT_AUFBEWAHREN_S;
    // The sums over the spans in one pass over the account's days: one
    // subquery each was a scan and an aggregate each to set up and run.
    std::string summen;
    for (size_t i = 0; i < spannen.size(); ++i) {
      const std::string a = "$" + std::to_string(7 + 2 * i) + "::text", b = "$" + std::to_string(8 + 2 * i) + "::text";
      const std::string name = "s" + std::to_string(i);
      summen += std::string(i == 0 ? "" : ", ") + "COALESCE(SUM(t.woerter) FILTER (WHERE (" + a + " = '' OR t.tag >= " +
                a + ") AND (" + b + " = '' OR t.tag <= " + b + ")), 0) AS " + name;
      sql += ", w." + name;
      w << std::string_view(spannen[i].first) << std::string_view(spannen[i].second);
    }
    // Joined plainly, the account was looked for by hashing the table.
    sql += ", k.* FROM e LEFT JOIN LATERAL (SELECT " + std::string(KONTO_SPALTEN) +
           " FROM konten WHERE konten.id=e.konto LIMIT 1) k ON true";
    if (!spannen.empty())
      sql += " LEFT JOIN LATERAL (SELECT " + summen + " FROM lb_tage t WHERE t.konto_id=e.konto) w ON true";
    // The function's eight columns, the days, one sum per span, the account.
    const int tage_spalte = 8;
    const int konto_ab = tage_spalte + 1 + static_cast<int>(spannen.size());
    ErneuerungMitStand ergebnis;
    drehen(alt_hash, sql, w, [&](const Ergebnis& r) {
      ergebnis = {};
      if (r.zeilen() == 0) return;
      const pg::Zeile z(r, 0);
      ergebnis.erneuerung = schema::erneuerung_aus(z);
      using Art = Erneuerung::Art;
      if (ergebnis.erneuerung.art != Art::Gedreht && ergebnis.erneuerung.art != Art::Verbraucht) return;
      if (z.text(konto_ab).empty()) return;  // the account is gone
      ergebnis.konto = schema::konto_aus(pg::Zeile(r, 0, konto_ab));
      ergebnis.stand.tage = tage_aus(z.text(tage_spalte));
      for (size_t i = 0; i < spannen.size(); ++i)
        ergebnis.stand.woerter.push_back(z.zahl(tage_spalte + 1 + static_cast<int>(i)));
    });
    return ergebnis;
  }

  std::optional<std::string> sitzung_des_tokens(std::string_view hash) override {
    std::vector<std::string> ids;
    pool_.lesen([&](Verbindung& c) {
      ids = spalte_aus(c.ausfuehren("SELECT sitzung_id FROM refresh_tokens WHERE hash=$1", Werte() << hash));
    });
    if (ids.empty()) return std::nullopt;
    return ids.front();
  }

  void code_setzen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                   int64_t ablauf_at) override {
    try {
      schreiben("INSERT INTO codes (konto_id, zweck, code_hash, ablauf_at) VALUES ($1,$2,$3,$4) "
                "ON CONFLICT (konto_id, zweck) DO UPDATE SET code_hash=EXCLUDED.code_hash, ablauf_at=EXCLUDED.ablauf_at",
                Werte() << konto_id << zweck << code_hash << ablauf_at);
    } catch (const Konflikt&) {
      throw SpeicherFehler("[konto] postgres: constraint");
    }
  }

  bool code_einloesen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                      int64_t jetzt) override {
    return aendert_eine("DELETE FROM codes WHERE konto_id=$1 AND zweck=$2 AND code_hash=$3 AND ablauf_at>$4",
                        Werte() << konto_id << zweck << code_hash << jetzt);
  }

  Zaehlerstand zaehlen(std::string_view schluessel, int64_t jetzt, int64_t fenster_s) override {
    Zaehlerstand z;
    pool_.einzeln([&](Verbindung& c) {
      // The key counted now keeps its row: one statement may not both
      // delete and update it, and the upsert starts its window anew.
      static const std::string sql =
          "WITH vergessen AS (DELETE FROM zaehler WHERE fenster_start < $4 AND schluessel <> $1) "
          "INSERT INTO zaehler AS z (schluessel, fenster_start, anzahl) VALUES ($1, $2, 1) "
          "ON CONFLICT (schluessel) DO UPDATE SET "
          "anzahl = CASE WHEN z.fenster_start + $3 <= $2 THEN 1 ELSE z.anzahl + 1 END, "
          "fenster_start = CASE WHEN z.fenster_start + $3 <= $2 THEN $2 ELSE z.fenster_start END "
          "RETURNING anzahl, fenster_start";
      auto r = c.ausfuehren(sql, Werte() << schluessel << jetzt << fenster_s << jetzt - ZAEHLER_FENSTER_MAX_S);
      z = Zaehlerstand{r.zahl(0, 0), r.zahl(0, 1)};
    });
    return z;
  }

  void zaehler_loeschen(std::string_view schluessel) override {
    schreiben("DELETE FROM zaehler WHERE schluessel=$1", Werte() << schluessel);
  }

  SyncZustimmung sync_zustimmung(std::string_view konto_id) override {
    SyncZustimmung z;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::ZUSTIMMUNG_LESEN, Werte() << konto_id);
      if (r.zeilen() > 0) z = schema::zustimmung_aus(pg::Zeile(r, 0));
    });
    return z;
  }

  bool sync_zustimmung_setzen(std::string_view konto_id, const SyncZustimmung& neu, int64_t stand,
                              std::optional<int64_t> uebernehmen_aus) override {
    Werte w;
    w << neu.granted << neu.recorded_at << neu.generation << neu.choice_generation << neu.choice_revision << konto_id;
    if (stand != 0) w << stand;
    bool gesetzt = false;
    try {
      pool_.transaktion([&](Verbindung& c) {
        gesetzt = c.ausfuehren(stand == 0 ? schema::ZUSTIMMUNG_ANLEGEN : schema::ZUSTIMMUNG_AENDERN, w).betroffen() == 1;
        if (gesetzt && uebernehmen_aus)
          c.ausfuehren(schema::DATEN_UEBERNEHMEN, Werte() << neu.generation << konto_id << *uebernehmen_aus);
      });
    } catch (const Konflikt&) {
      return false;
    }
    return gesetzt;
  }

  DiagnoseZustimmung diagnose_zustimmung(std::string_view konto_id) override {
    DiagnoseZustimmung z;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::DIAGNOSE_LESEN, Werte() << konto_id);
      if (r.zeilen() > 0) z = schema::diagnose_aus(pg::Zeile(r, 0));
    });
    return z;
  }

  bool diagnose_zustimmung_setzen(std::string_view konto_id, const DiagnoseZustimmung& neu, int64_t stand) override {
    Werte w;
    w << neu.aktiv << neu.epoch << neu.granted_at << konto_id;
    if (stand != 0) w << stand;
    return aendert_eine(stand == 0 ? schema::DIAGNOSE_ANLEGEN : schema::DIAGNOSE_AENDERN, w);
  }

  void diagnose_berichte_entfernen(std::string_view konto_id) override {
    schreiben(schema::DIAGNOSE_BERICHTE_ENTFERNEN, Werte() << konto_id);
  }

  std::optional<SyncBlob> sync_blob(std::string_view konto_id, int64_t generation, std::string_view name) override {
    std::optional<SyncBlob> b;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::BLOB_LESEN, Werte() << konto_id << generation << name);
      if (r.zeilen() > 0) b = SyncBlob{r.text(0, 0), r.zahl(0, 1)};
    });
    return b;
  }

  std::optional<int64_t> sync_daten_generation(std::string_view konto_id, int64_t hoechstens) override {
    std::optional<int64_t> g;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::DATEN_GENERATION, Werte() << konto_id << hoechstens);
      if (r.zeilen() > 0) g = r.zahl(0, 0);
    });
    return g;
  }

  std::vector<SyncDatensatz> sync_daten_alle(std::string_view konto_id) override {
    std::vector<SyncDatensatz> liste;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::DATEN_ALLE, Werte() << konto_id);
      for (int i = 0; i < r.zeilen(); ++i) liste.push_back({r.zahl(i, 0), r.text(i, 1), r.text(i, 2), r.zahl(i, 3)});
    });
    schema::datensaetze_ordnen(liste);
    return liste;
  }

  bool woerter_buchen(std::string_view konto_id, std::string_view report_id, std::string_view tag, int64_t woerter,
                      int64_t jetzt) override {
    bool neu = false;
    pool_.transaktion([&](Verbindung& c) {
      neu = c.ausfuehren("INSERT INTO lb_berichte (konto_id, report_id, tag, woerter, at) VALUES ($1,$2,$3,$4,$5) "
                         "ON CONFLICT DO NOTHING",
                         Werte() << konto_id << report_id << tag << woerter << jetzt)
                .betroffen() == 1;
      if (!neu) return;
      c.ausfuehren("INSERT INTO lb_tage AS t (konto_id, tag, woerter) VALUES ($1,$2,$3) "
                   "ON CONFLICT (konto_id, tag) DO UPDATE SET woerter = t.woerter + $3::bigint",
                   Werte() << konto_id << tag << woerter);
    });
    return neu;
  }

  void tage_vermerken(std::string_view konto_id, const std::vector<std::string>& tage) override {
    pool_.transaktion([&](Verbindung& c) {
      for (const auto& tag : tage) {
        c.ausfuehren("INSERT INTO lb_aktiv (konto_id, tag) VALUES ($1,$2) ON CONFLICT DO NOTHING",
                     Werte() << konto_id << std::string_view(tag));
      }
    });
  }

  std::vector<std::string> aktive_tage(std::string_view konto_id) override {
    std::vector<std::string> tage;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren("SELECT tag FROM lb_aktiv WHERE konto_id=$1 ORDER BY tag", Werte() << konto_id);
      for (int i = 0; i < r.zeilen(); ++i) tage.push_back(r.text(i, 0));
    });
    return tage;
  }

  Wortstand wortstand(std::string_view konto_id,
                      const std::vector<std::pair<std::string, std::string>>& spannen) override {
    // Every sum in each row of the days, so one statement answers it all;
    // an account without days still gets its one row, with no day in it.
    std::string sql = "SELECT COALESCE(t.tag, '')";
    Werte w;
    w << konto_id;
    int n = 1;
    for (const auto& [von, bis] : spannen) {
      const std::string a = "$" + std::to_string(++n) + "::text", b = "$" + std::to_string(++n) + "::text";
      sql += ", (SELECT COALESCE(SUM(woerter), 0) FROM lb_tage WHERE konto_id=$1 AND (" + a + " = '' OR tag >= " + a +
             ") AND (" + b + " = '' OR tag <= " + b + "))";
      w << std::string_view(von) << std::string_view(bis);
    }
    sql += " FROM (SELECT 1) AS eins LEFT JOIN lb_aktiv t ON t.konto_id=$1 ORDER BY t.tag";
    Wortstand stand;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(sql, w);
      stand = Wortstand{};
      for (int z = 0; z < r.zeilen(); ++z) {
        if (auto tag = r.text(z, 0); !tag.empty()) stand.tage.push_back(std::move(tag));
      }
      for (size_t i = 0; i < spannen.size(); ++i) stand.woerter.push_back(r.zahl(0, static_cast<int>(i) + 1));
    });
    return stand;
  }

  bool profil_setzen(const Profil& p) override {
    return aendert_eine(
        "INSERT INTO lb_profile (konto_id, handle, country, lb_opt_in, battle_opt_in) VALUES ($1,$2,$3,$4,$5) "
        "ON CONFLICT (konto_id) DO UPDATE SET handle=excluded.handle, country=excluded.country, "
        "lb_opt_in=excluded.lb_opt_in, battle_opt_in=excluded.battle_opt_in",
        Werte() << std::string_view(p.konto_id) << std::string_view(p.handle) << std::string_view(p.country)
                << p.lb_opt_in << p.battle_opt_in);
  }

  std::optional<Profil> profil(std::string_view konto_id) override {
    std::optional<Profil> p;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(
          "SELECT konto_id, handle, country, lb_opt_in, battle_opt_in FROM lb_profile WHERE konto_id=$1",
          Werte() << konto_id);
      if (r.zeilen() > 0) p = Profil{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.zahl(0, 3) != 0, r.zahl(0, 4) != 0};
    });
    return p;
  }

  std::vector<Rangzeile> rangliste(std::string_view von, std::string_view bis) override {
    std::vector<Rangzeile> zeilen;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(
          "SELECT p.konto_id, p.handle, SUM(t.woerter) AS summe FROM lb_profile p JOIN lb_tage t "
          "ON t.konto_id = p.konto_id WHERE p.lb_opt_in = 1 AND ($1::text = '' OR t.tag >= $1::text) "
          "AND ($2::text = '' OR t.tag <= $2::text) GROUP BY p.konto_id, p.handle HAVING SUM(t.woerter) > 0 "
          "ORDER BY summe DESC, p.handle COLLATE \"C\"",
          Werte() << von << bis);
      for (int i = 0; i < r.zeilen(); ++i) zeilen.push_back(Rangzeile{r.text(i, 0), r.text(i, 1), r.zahl(i, 2)});
    });
    return zeilen;
  }

  int64_t woerter_zwischen(std::string_view konto_id, int64_t von_at, int64_t bis_at) override {
    int64_t summe = 0;
    pool_.lesen([&](Verbindung& c) {
      summe = c.ausfuehren("SELECT COALESCE(SUM(woerter), 0) FROM lb_berichte WHERE konto_id=$1 AND at >= $2 AND at < $3",
                           Werte() << konto_id << von_at << bis_at)
                  .zahl(0, 0);
    });
    return summe;
  }

  std::optional<Profil> profil_nach_handle(std::string_view handle) override {
    std::optional<Profil> p;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(
          "SELECT konto_id, handle, country, lb_opt_in, battle_opt_in FROM lb_profile WHERE handle=$1",
          Werte() << handle);
      if (r.zeilen() > 0) p = Profil{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.zahl(0, 3) != 0, r.zahl(0, 4) != 0};
    });
    return p;
  }

  std::vector<std::string> handles_suchen(std::string_view praefix, int64_t hoechstens) override {
    std::vector<std::string> handles;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(
          "SELECT handle FROM lb_profile WHERE battle_opt_in = 1 AND lower(substr(handle, 1, length($1::text))) = "
          "lower($1::text) ORDER BY handle COLLATE \"C\" LIMIT $2",
          Werte() << praefix << hoechstens);
      for (int i = 0; i < r.zeilen(); ++i) handles.push_back(r.text(i, 0));
    });
    return handles;
  }

  void battle_anlegen(const Battle& b) override {
    try {
      schreiben("INSERT INTO lb_battles (" + std::string(schema::BATTLE_SPALTEN) + ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9)",
                Werte() << std::string_view(b.id) << std::string_view(b.von) << std::string_view(b.an)
                        << std::string_view(b.dauer) << std::string_view(b.status) << b.erstellt_at << b.start_at
                        << b.ende_at << std::string_view(b.aufgegeben_von));
    } catch (const Konflikt&) {
      throw SpeicherFehler("[konto] postgres: constraint");
    }
  }

  std::optional<Battle> battle(std::string_view id) override {
    std::optional<Battle> b;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren("SELECT " + std::string(schema::BATTLE_SPALTEN) + " FROM lb_battles WHERE id=$1",
                            Werte() << id);
      if (r.zeilen() > 0) b = schema::battle_aus(pg::Zeile(r, 0));
    });
    return b;
  }

  bool sync_blob_setzen(std::string_view konto_id, int64_t generation, std::string_view name, std::string_view blob,
                        int64_t updated_at, int64_t erwartet_at) override {
    Werte w;
    w << blob << updated_at << konto_id << generation << name;
    if (erwartet_at != 0) w << erwartet_at;
    return aendert_eine(erwartet_at == 0 ? schema::BLOB_ANLEGEN : schema::BLOB_AENDERN, w);
  }

  std::vector<Battle> battles(std::string_view konto_id) override {
    std::vector<Battle> liste;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren("SELECT " + std::string(schema::BATTLE_SPALTEN) +
                                " FROM lb_battles WHERE von=$1 OR an=$1 ORDER BY erstellt_at DESC, id COLLATE \"C\"",
                            Werte() << konto_id);
      for (int i = 0; i < r.zeilen(); ++i) liste.push_back(schema::battle_aus(pg::Zeile(r, i)));
    });
    return liste;
  }

  bool battle_umstellen(const Battle& b, std::string_view erwartet) override {
    return aendert_eine(
        "UPDATE lb_battles SET status=$1, start_at=$2, ende_at=$3, aufgegeben_von=$4 WHERE id=$5 AND status=$6",
        Werte() << std::string_view(b.status) << b.start_at << b.ende_at << std::string_view(b.aufgegeben_von)
                << std::string_view(b.id) << erwartet);
  }

  int64_t woerter_von(std::string_view konto_id, std::string_view von, std::string_view bis) override {
    int64_t summe = 0;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(
          "SELECT COALESCE(SUM(woerter), 0) FROM lb_tage WHERE konto_id=$1 AND ($2::text = '' OR tag >= $2::text) "
          "AND ($3::text = '' OR tag <= $3::text)",
          Werte() << konto_id << von << bis);
      summe = r.zahl(0, 0);
    });
    return summe;
  }

  std::optional<HandyBox> handy_box(std::string_view pc_id) override {
    std::optional<HandyBox> b;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::HANDY_BOX_LESEN, Werte() << pc_id);
      if (r.zeilen() > 0) b = schema::handy_box_aus(pg::Zeile(r, 0));
    });
    return b;
  }

  bool handy_box_anlegen(const HandyBox& box) override {
    return aendert_eine(schema::HANDY_BOX_ANLEGEN, Werte() << std::string_view(box.pc_id)
                                                           << std::string_view(box.lese_hash) << box.erstellt_at);
  }

  bool handy_fach_schreiben(std::string_view pc_id, int64_t version, const HandyFach& fach, bool entfernen,
                            int64_t jetzt) override {
    bool weiter = false;
    pool_.transaktion([&](Verbindung& c) {
      weiter = c.ausfuehren(schema::HANDY_BOX_WEITER, Werte() << pc_id << version).betroffen() == 1;
      if (!weiter) return;
      c.ausfuehren(schema::HANDY_ABGELAUFENE, Werte() << pc_id << jetzt);
      Werte w;
      w << pc_id << std::string_view(fach.art) << std::string_view(fach.schluessel);
      if (!entfernen) w << std::string_view(fach.wert) << fach.groesse << fach.ablauf_at;
      c.ausfuehren(entfernen ? schema::HANDY_FACH_ENTFERNEN : schema::HANDY_FACH_SETZEN, w);
    });
    return weiter;
  }

  std::optional<HandyFach> handy_fach(std::string_view pc_id, std::string_view art, std::string_view schluessel,
                                      int64_t jetzt) override {
    std::optional<HandyFach> f;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::HANDY_FACH_LESEN, Werte() << pc_id << art << jetzt << schluessel);
      if (r.zeilen() > 0) f = schema::handy_fach_aus(pg::Zeile(r, 0));
    });
    return f;
  }

  std::vector<HandyFach> handy_faecher(std::string_view pc_id, std::string_view art, int64_t jetzt,
                                       bool mit_wert) override {
    std::vector<HandyFach> liste;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(mit_wert ? schema::HANDY_FAECHER_LESEN : schema::HANDY_FAECHER_OHNE_WERT,
                            Werte() << pc_id << art << jetzt);
      for (int i = 0; i < r.zeilen(); ++i) liste.push_back(schema::handy_fach_aus(pg::Zeile(r, i)));
    });
    return liste;
  }

  std::optional<std::string> notiz_pc_konto(std::string_view pc_id) override {
    std::optional<std::string> k;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::NOTIZ_PC_LESEN, Werte() << pc_id);
      if (r.zeilen() > 0) k = r.text(0, 0);
    });
    return k;
  }

  void notiz_pc_binden(std::string_view pc_id, std::string_view konto_id, int64_t jetzt) override {
    schreiben(schema::NOTIZ_PC_BINDEN, Werte() << pc_id << konto_id << jetzt);
  }

  int64_t notiz_pcs(std::string_view konto_id) override { return zaehlen_in(schema::NOTIZ_PCS_ZAEHLEN, konto_id); }

  int64_t notiz_stand(std::string_view konto_id) override {
    int64_t stand = 0;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::NOTIZ_STAND_LESEN, Werte() << konto_id);
      if (r.zeilen() > 0) stand = r.zahl(0, 0);
    });
    return stand;
  }

  std::optional<NotizZeile> notiz(std::string_view konto_id, std::string_view id) override {
    return eine_notiz(schema::NOTIZ_LESEN, konto_id, id);
  }

  std::optional<NotizZeile> notiz_nach_diktat(std::string_view konto_id, std::string_view diktat_id) override {
    return eine_notiz(schema::NOTIZ_NACH_DIKTAT, konto_id, diktat_id);
  }

  std::vector<NotizZeile> notizen_seit(std::string_view konto_id, int64_t seit) override {
    std::vector<NotizZeile> liste;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::NOTIZEN_SEIT, Werte() << konto_id << seit);
      for (int i = 0; i < r.zeilen(); ++i) liste.push_back(schema::notiz_zeile_aus(pg::Zeile(r, i)));
    });
    return liste;
  }

  int64_t notizen_anzahl(std::string_view konto_id) override { return zaehlen_in(schema::NOTIZEN_ZAEHLEN, konto_id); }

  bool notiz_schreiben(std::string_view konto_id, int64_t stand, const NotizZeile& zeile) override {
    bool weiter = false;
    pool_.transaktion([&](Verbindung& c) {
      c.ausfuehren(schema::NOTIZ_STAND_ANLEGEN, Werte() << konto_id);
      weiter = c.ausfuehren(schema::NOTIZ_STAND_WEITER, Werte() << konto_id << stand).betroffen() == 1;
      if (!weiter) return;
      c.ausfuehren(schema::NOTIZ_SETZEN, Werte() << konto_id << std::string_view(zeile.id)
                                                 << std::string_view(zeile.daten) << (stand + 1)
                                                 << std::string_view(zeile.diktat_id));
    });
    return weiter;
  }

  bool wartend_ablegen(std::string_view konto_id, const Wartend& w) override {
    return aendert_eine(schema::WARTEND_ABLEGEN, Werte() << konto_id << std::string_view(w.id)
                                                         << std::string_view(w.typ) << w.seit
                                                         << std::string_view(w.daten));
  }

  std::vector<Wartend> wartende(std::string_view konto_id) override {
    std::vector<Wartend> liste;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::WARTENDE_LESEN, Werte() << konto_id);
      for (int i = 0; i < r.zeilen(); ++i) liste.push_back(schema::wartend_aus(pg::Zeile(r, i)));
    });
    return liste;
  }

  std::optional<Wartend> wartend(std::string_view konto_id, std::string_view id) override {
    std::optional<Wartend> w;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(schema::WARTEND_LESEN, Werte() << konto_id << id);
      if (r.zeilen() > 0) w = schema::wartend_aus(pg::Zeile(r, 0));
    });
    return w;
  }

  bool wartend_entfernen(std::string_view konto_id, std::string_view id) override {
    return aendert_eine(schema::WARTEND_ENTFERNEN, Werte() << konto_id << id);
  }

 private:
  // A rotation waiting in its writer's queue.
  struct Drehung : Warteschlange::Auftrag {
    pg::Anweisung anweisung;
    std::optional<Ergebnis> ergebnis;
  };

  // Rotations are written in groups: the ones that reach a writer while
  // it commits go out together, sent at once on one connection, in one
  // transaction and one commit, and each is answered only once that
  // commit returned. With a round trip, a commit and a backend of its own
  // for every rotation, more than half of the database's time went to
  // waking processes and syncing. A token always goes to the same writer,
  // so a request sent again never waits on its twin's lock in another
  // group, and two groups lock rows of one session only when two of its
  // tokens are in use at once; a deadlock between them aborts one group,
  // which then runs as below. The rotation is one statement that reports
  // its outcome (the token unknown, consumed or ended) as a row: only a
  // failure raises, so what one finds does not depend on the others.
  // When nothing of the group was committed, each runs again alone here,
  // as it did before there were groups; a commit that failed or was cut
  // off refuses every rotation of its group.
  void drehen(std::string_view token, std::string_view sql, const Werte& w,
              const std::function<void(const Ergebnis&)>& lesen) {
    Drehung d;
    d.anweisung = {sql, &w};
    schreiber_[std::hash<std::string_view>{}(token) % schreiber_.size()]->ausfuehren(d);
    if (d.fehler) std::rethrow_exception(d.fehler);
    if (d.ergebnis) {
      lesen(*d.ergebnis);
      return;
    }
    pool_.einzeln([&](Verbindung& c) { lesen(c.ausfuehren(sql, w)); });
  }

  // On the writer's thread: nothing may escape it.
  void gruppe_schreiben(const Warteschlange::Gruppe& gruppe) {
    std::vector<pg::Anweisung> anweisungen;
    for (auto* a : gruppe) anweisungen.push_back(static_cast<Drehung*>(a)->anweisung);
    try {
      if (gruppe.size() == 1) {
        // Alone, a rotation needs no transaction around it: one statement
        // and one round trip, as before there were groups.
        if (naehte_.vor_commit) naehte_.vor_commit();
        static_cast<Drehung*>(gruppe[0])->ergebnis.emplace(pool_.einmal(anweisungen[0]));
        return;
      }
      auto ergebnisse = pool_.gebuendelt(anweisungen, naehte_.vor_commit);
      for (size_t i = 0; i < gruppe.size(); ++i)
        static_cast<Drehung*>(gruppe[i])->ergebnis.emplace(std::move(ergebnisse[i]));
    } catch (const pg::NichtGebucht&) {
      // each runs again alone, on its caller's thread
    } catch (...) {
      const auto f = std::current_exception();
      for (auto* a : gruppe) a->fehler = f;
    }
  }

  int64_t zaehlen_in(std::string_view sql, std::string_view konto_id) {
    int64_t n = 0;
    pool_.lesen([&](Verbindung& c) { n = c.ausfuehren(sql, Werte() << konto_id).zahl(0, 0); });
    return n;
  }

  std::optional<NotizZeile> eine_notiz(std::string_view sql, std::string_view konto_id, std::string_view schluessel) {
    std::optional<NotizZeile> z;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren(sql, Werte() << konto_id << schluessel);
      if (r.zeilen() > 0) z = schema::notiz_zeile_aus(pg::Zeile(r, 0));
    });
    return z;
  }

  Ergebnis schreiben(std::string_view sql, const Werte& werte) {
    std::optional<Ergebnis> e;
    pool_.einzeln([&](Verbindung& c) { e.emplace(c.ausfuehren(sql, werte)); });
    return std::move(*e);
  }

  // True when the statement changed exactly one row; a unique key it would
  // break changes nothing and gives false.
  bool aendert_eine(std::string_view sql, const Werte& werte) {
    try {
      return schreiben(sql, werte).betroffen() == 1;
    } catch (const Konflikt&) {
      return false;
    }
  }

  std::optional<Konto> konto_wo(std::string_view spalte, std::string_view wert) {
    std::optional<Konto> k;
    pool_.lesen([&](Verbindung& c) {
      auto r = c.ausfuehren("SELECT " + std::string(KONTO_SPALTEN) + " FROM konten WHERE " + std::string(spalte) + "=$1",
                            Werte() << wert);
      if (r.zeilen() > 0) k = schema::konto_aus(pg::Zeile(r, 0));
    });
    return k;
  }

  std::vector<Sitzung> sitzungen_wo(std::string_view bedingung, const Werte& werte) {
    std::vector<Sitzung> liste;
    pool_.lesen([&](Verbindung& c) {
      liste = sitzungen_aus(
          c.ausfuehren("SELECT " + std::string(SITZUNG_SPALTEN) + " FROM sitzungen WHERE " + std::string(bedingung), werte));
    });
    return liste;
  }

  void migrieren() {
    pool_.transaktion([&](Verbindung& c) {
      c.ausfuehren("SELECT pg_advisory_xact_lock($1)", Werte() << MIGRATIONS_SPERRE);
      c.ausfuehren("CREATE TABLE IF NOT EXISTS schema_stand (version INTEGER NOT NULL)");
      auto v = c.ausfuehren("SELECT version FROM schema_stand");
      if (v.zeilen() == 0) c.ausfuehren("INSERT INTO schema_stand VALUES (0)");
      const auto stand = static_cast<size_t>(v.zeilen() == 0 ? 0 : v.zahl(0, 0));
      constexpr size_t ziel = schema::VERSION;
      // A database a newer service migrated is left as it is rather than misread.
      if (stand > ziel) throw SpeicherFehler("[konto] database schema is newer than this service");
      for (size_t i = stand; i < ziel; ++i) c.ausfuehren(schema::migration(i, "BIGSERIAL PRIMARY KEY"));
      c.ausfuehren("UPDATE schema_stand SET version=$1", Werte() << static_cast<int64_t>(ziel));
      c.ausfuehren(ERNEUERN_ANLEGEN);
    });
  }

  pg::Pool pool_;
  const PostgresNaehte naehte_;
  // Ended before the pool: each writes what still waits in its queue.
  std::vector<std::unique_ptr<Warteschlange>> schreiber_;
};

}  // namespace

std::unique_ptr<Speicher> oeffne_postgres(const std::string& url, PostgresNaehte naehte) {
  return std::make_unique<PostgresSpeicher>(url, std::move(naehte));
}

}  // namespace quorvel::konto::speicher
