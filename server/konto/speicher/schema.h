#pragma once

// The tables both storage backends keep, written once: the migrations in
// the SQL that SQLite and PostgreSQL share, the column lists, and how a row
// becomes an account or a session. May include the standard library and
// the storage interface.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher::schema {

// Stands for the key column that counts up by itself, which each backend
// writes its own way.
inline constexpr std::string_view LAUFNUMMER = "@laufnummer@";

// Schema versions in order: version N is reached by running entry N-1.
// Entries are never changed once released; a change is a new entry.
// Numbers are BIGINT (SQLite gives that integer affinity), flags 0 or 1.
inline constexpr std::string_view MIGRATIONEN[] = {
    R"(CREATE TABLE konten (
         id TEXT PRIMARY KEY, email TEXT NOT NULL, email_norm TEXT UNIQUE, passwort_hash TEXT NOT NULL,
         bestaetigt BIGINT NOT NULL, gast BIGINT NOT NULL, gast_schluessel TEXT UNIQUE,
         erstellt_at BIGINT NOT NULL, totp_geheim TEXT NOT NULL, totp_aktiv BIGINT NOT NULL,
         totp_letzter_schritt BIGINT NOT NULL, totp_reserve TEXT NOT NULL, einstellungen TEXT NOT NULL,
         onboarded BIGINT NOT NULL, avatar TEXT NOT NULL, legal_terms_version TEXT NOT NULL,
         legal_privacy_version TEXT NOT NULL, legal_sprache TEXT NOT NULL, legal_at BIGINT NOT NULL,
         loeschung_faellig_at BIGINT NOT NULL);
       CREATE TABLE sitzungen (
         id TEXT PRIMARY KEY, konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE,
         fingerprint TEXT NOT NULL, device_name TEXT NOT NULL, app_version TEXT NOT NULL, kanal TEXT NOT NULL,
         erstellt_at BIGINT NOT NULL, zuletzt_at BIGINT NOT NULL, beendet_at BIGINT NOT NULL);
       CREATE INDEX sitzungen_konto ON sitzungen(konto_id, beendet_at);
       CREATE TABLE refresh_tokens (
         hash TEXT PRIMARY KEY, sitzung_id TEXT NOT NULL REFERENCES sitzungen(id) ON DELETE CASCADE,
         erstellt_at BIGINT NOT NULL, verbraucht_at BIGINT NOT NULL DEFAULT 0,
         nachfolger_hash TEXT, nachfolger_geheim TEXT);
       CREATE INDEX refresh_sitzung ON refresh_tokens(sitzung_id);
       CREATE TABLE berichte (
         nr @laufnummer@, sitzung_id TEXT NOT NULL REFERENCES sitzungen(id) ON DELETE CASCADE,
         art TEXT NOT NULL, json TEXT NOT NULL, at BIGINT NOT NULL);
       CREATE TABLE codes (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, zweck TEXT NOT NULL,
         code_hash TEXT NOT NULL, ablauf_at BIGINT NOT NULL, PRIMARY KEY (konto_id, zweck));
       CREATE TABLE zaehler (schluessel TEXT PRIMARY KEY, fenster_start BIGINT NOT NULL, anzahl BIGINT NOT NULL);
    )",
    "ALTER TABLE konten ADD COLUMN version BIGINT NOT NULL DEFAULT 0",
    R"(CREATE TABLE sync_zustimmung (
         konto_id TEXT PRIMARY KEY REFERENCES konten(id) ON DELETE CASCADE, granted BIGINT NOT NULL,
         recorded_at BIGINT NOT NULL, generation BIGINT NOT NULL, choice_generation BIGINT NOT NULL,
         choice_revision BIGINT NOT NULL, stand BIGINT NOT NULL);
       CREATE TABLE sync_daten (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, name TEXT NOT NULL,
         blob TEXT NOT NULL, updated_at BIGINT NOT NULL, PRIMARY KEY (konto_id, name));
    )",
    // The ranking: word reports once per report id, words per local day, days with speech, profiles.
    R"(CREATE TABLE lb_berichte (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, report_id TEXT NOT NULL,
         tag TEXT NOT NULL, woerter BIGINT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY (konto_id, report_id));
       CREATE TABLE lb_tage (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, tag TEXT NOT NULL,
         woerter BIGINT NOT NULL, PRIMARY KEY (konto_id, tag));
       CREATE TABLE lb_aktiv (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, tag TEXT NOT NULL,
         PRIMARY KEY (konto_id, tag));
       CREATE TABLE lb_profile (
         konto_id TEXT PRIMARY KEY REFERENCES konten(id) ON DELETE CASCADE, handle TEXT NOT NULL UNIQUE,
         country TEXT NOT NULL, lb_opt_in BIGINT NOT NULL, battle_opt_in BIGINT NOT NULL);
    )",
    // Weekly battles between two accounts.
    R"(CREATE TABLE lb_battles (
         id TEXT PRIMARY KEY, von TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE,
         an TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, dauer TEXT NOT NULL, status TEXT NOT NULL,
         erstellt_at BIGINT NOT NULL, start_at BIGINT NOT NULL, ende_at BIGINT NOT NULL,
         aufgegeben_von TEXT NOT NULL);
       CREATE INDEX lb_battles_von ON lb_battles(von);
       CREATE INDEX lb_battles_an ON lb_battles(an);
       CREATE INDEX lb_berichte_zeit ON lb_berichte(konto_id, at);
    )",
    // The diagnostic consent of an account.
    R"(CREATE TABLE diagnose_zustimmung (
         konto_id TEXT PRIMARY KEY REFERENCES konten(id) ON DELETE CASCADE, aktiv BIGINT NOT NULL,
         epoch BIGINT NOT NULL, granted_at BIGINT NOT NULL, stand BIGINT NOT NULL);
    )",
    // Data sets belong to the consent generation they were written under,
    // so a later switch-on starts empty and the older ones stay apart. The
    // rows kept so far were written under the generation on record.
    R"(CREATE TABLE sync_daten_neu (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, generation BIGINT NOT NULL,
         name TEXT NOT NULL, blob TEXT NOT NULL, updated_at BIGINT NOT NULL,
         PRIMARY KEY (konto_id, generation, name));
       INSERT INTO sync_daten_neu (konto_id, generation, name, blob, updated_at)
         SELECT d.konto_id, COALESCE((SELECT z.generation FROM sync_zustimmung z WHERE z.konto_id = d.konto_id), 0),
                d.name, d.blob, d.updated_at FROM sync_daten d;
       DROP TABLE sync_daten;
       ALTER TABLE sync_daten_neu RENAME TO sync_daten;
    )",
    // Counters are forgotten by the start of their window.
    "CREATE INDEX zaehler_fenster ON zaehler(fenster_start)",
    // The phone-notes relay: one box per PC id, known by its key's hash,
    // and the box's entries by kind and key, in the order they came.
    R"(CREATE TABLE handy_boxen (
         pc_id TEXT PRIMARY KEY, lese_hash TEXT NOT NULL, erstellt_at BIGINT NOT NULL, version BIGINT NOT NULL);
       CREATE TABLE handy_faecher (
         nr @laufnummer@, pc_id TEXT NOT NULL REFERENCES handy_boxen(pc_id) ON DELETE CASCADE,
         art TEXT NOT NULL, schluessel TEXT NOT NULL, wert TEXT NOT NULL, groesse BIGINT NOT NULL,
         ablauf_at BIGINT NOT NULL, UNIQUE (pc_id, art, schluessel));
    )",
    // The notes cloud: the PCs' bindings to an account, each account's
    // change counter, its notes as cloud records and its waiting recordings.
    // All of it goes with the account or the box it hangs on.
    R"(CREATE TABLE notiz_pcs (
         pc_id TEXT PRIMARY KEY REFERENCES handy_boxen(pc_id) ON DELETE CASCADE,
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, gebunden_at BIGINT NOT NULL);
       CREATE INDEX notiz_pcs_konto ON notiz_pcs(konto_id);
       CREATE TABLE notiz_staende (
         konto_id TEXT PRIMARY KEY REFERENCES konten(id) ON DELETE CASCADE, stand BIGINT NOT NULL);
       CREATE TABLE notizen (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, id TEXT NOT NULL, daten TEXT NOT NULL,
         rev BIGINT NOT NULL, diktat_id TEXT NOT NULL, PRIMARY KEY (konto_id, id));
       CREATE INDEX notizen_rev ON notizen(konto_id, rev);
       CREATE TABLE notiz_wartende (
         nr @laufnummer@, konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, id TEXT NOT NULL,
         typ TEXT NOT NULL, seit BIGINT NOT NULL, daten TEXT NOT NULL, UNIQUE (konto_id, id));
    )",
    // Each rotation forgets the session's consumed tokens past their time:
    // by the session alone it read every token the session kept, a month
    // of them, on every refresh. The session's tokens are still found by
    // the first column (the cascade from the session uses it).
    R"(CREATE INDEX refresh_sitzung_verbraucht ON refresh_tokens(sitzung_id, verbraucht_at);
       DROP INDEX refresh_sitzung;
    )",
};
inline constexpr size_t VERSION = std::size(MIGRATIONEN);

// Entry `i` with the backend's own counting key column.
inline std::string migration(size_t i, std::string_view laufnummer) {
  std::string sql(MIGRATIONEN[i]);
  for (auto stelle = sql.find(LAUFNUMMER); stelle != std::string::npos; stelle = sql.find(LAUFNUMMER, stelle))
    sql.replace(stelle, LAUFNUMMER.size(), laufnummer);
  return sql;
}

inline constexpr std::string_view KONTO_SPALTEN =
    "id, email, email_norm, passwort_hash, bestaetigt, gast, gast_schluessel, erstellt_at, totp_geheim, "
    "totp_aktiv, totp_letzter_schritt, totp_reserve, einstellungen, onboarded, avatar, legal_terms_version, "
    "legal_privacy_version, legal_sprache, legal_at, loeschung_faellig_at, version";

// What a rotation reads of its token and session, with the token's hash
// as the one parameter: the columns that Erneuerung names, in its order,
// then the session's end and whether the successor is consumed.
inline constexpr std::string_view ERNEUERUNG_LESEN =
    "SELECT r.sitzung_id, s.konto_id, s.fingerprint, r.verbraucht_at, r.nachfolger_hash, r.nachfolger_geheim, "
    "s.beendet_at, (SELECT n.verbraucht_at FROM refresh_tokens n WHERE n.hash = r.nachfolger_hash) "
    "FROM refresh_tokens r JOIN sitzungen s ON s.id = r.sitzung_id WHERE r.hash=";

// Noting a session as used, with the app version, the time and the
// session's id as parameters 1 to 3; an empty version keeps the old one.
inline constexpr std::string_view SITZUNG_VERMERKEN =
    "UPDATE sitzungen SET app_version=CASE WHEN CAST($1 AS TEXT)='' THEN app_version ELSE $1 END, zuletzt_at=$2 "
    "WHERE id=$3";

// A row of ERNEUERUNG_LESEN: Gedreht stands for a live token here.
template <class Zeile>
Erneuerung erneuerung_aus(const Zeile& z) {
  Erneuerung e;
  e.sitzung_id = z.text(0);
  e.konto_id = z.text(1);
  e.fingerprint = z.text(2);
  if (z.zahl(6) != 0) {
    e.art = Erneuerung::Art::Beendet;
  } else if (z.zahl(3) != 0) {
    e.art = Erneuerung::Art::Verbraucht;
    e.verbraucht_at = z.zahl(3);
    e.nachfolger_hash = z.text(4);
    e.nachfolger_geheim = z.text(5);
    e.nachfolger_verbraucht = z.zahl(7) != 0;
  } else {
    e.art = Erneuerung::Art::Gedreht;
  }
  return e;
}

// The consent's statements, written once: reading with the account id as
// parameter 1; the first write and a later one with the fields of
// SyncZustimmung (granted to choice_revision) as parameters 1 to 5 and the
// account id as 6, the later one with the stand it expects as 7.
inline constexpr std::string_view ZUSTIMMUNG_LESEN =
    "SELECT granted, recorded_at, generation, choice_generation, choice_revision, stand FROM sync_zustimmung "
    "WHERE konto_id=$1";
inline constexpr std::string_view ZUSTIMMUNG_ANLEGEN =
    "INSERT INTO sync_zustimmung (granted, recorded_at, generation, choice_generation, choice_revision, konto_id, "
    "stand) VALUES ($1,$2,$3,$4,$5,$6,1) ON CONFLICT DO NOTHING";
inline constexpr std::string_view ZUSTIMMUNG_AENDERN =
    "UPDATE sync_zustimmung SET granted=$1, recorded_at=$2, generation=$3, choice_generation=$4, choice_revision=$5, "
    "stand=stand+1 WHERE konto_id=$6 AND stand=$7";
// A data set by account id, generation and name ($1 to $3); the first
// write and a later one with blob, time stamp, account id, generation and
// name as $1 to $5, the later one with the time stamp it expects as $6.
inline constexpr std::string_view BLOB_LESEN =
    "SELECT blob, updated_at FROM sync_daten WHERE konto_id=$1 AND generation=$2 AND name=$3";
inline constexpr std::string_view BLOB_ANLEGEN =
    "INSERT INTO sync_daten (blob, updated_at, konto_id, generation, name) VALUES ($1,$2,$3,$4,$5) "
    "ON CONFLICT DO NOTHING";
inline constexpr std::string_view BLOB_AENDERN =
    "UPDATE sync_daten SET blob=$1, updated_at=$2 WHERE konto_id=$3 AND generation=$4 AND name=$5 AND updated_at=$6";
// The newest generation up to $2 that holds data sets of account $1.
inline constexpr std::string_view DATEN_GENERATION =
    "SELECT generation FROM sync_daten WHERE konto_id=$1 AND generation<=$2 ORDER BY generation DESC LIMIT 1";
// Every data set of account $1 (ordered by the caller: the backends' text
// orders differ).
inline constexpr std::string_view DATEN_ALLE =
    "SELECT generation, name, blob, updated_at FROM sync_daten WHERE konto_id=$1";
inline void datensaetze_ordnen(std::vector<SyncDatensatz>& liste) {
  std::ranges::sort(liste, [](const SyncDatensatz& a, const SyncDatensatz& b) {
    return a.generation != b.generation ? a.generation < b.generation : a.name < b.name;
  });
}
// Copies the data sets of account $2 from generation $3 into generation $1.
inline constexpr std::string_view DATEN_UEBERNEHMEN =
    "INSERT INTO sync_daten (konto_id, generation, name, blob, updated_at) "
    "SELECT konto_id, CAST($1 AS BIGINT), name, blob, updated_at FROM sync_daten WHERE konto_id=$2 AND generation=$3 "
    "ON CONFLICT DO NOTHING";

// The diagnostic consent by account id ($1); the first write and a later one
// with active, epoch and time of consent as $1 to $3 and the account id as
// $4, the later one with the stand it expects as $5.
inline constexpr std::string_view DIAGNOSE_LESEN =
    "SELECT aktiv, epoch, granted_at, stand FROM diagnose_zustimmung WHERE konto_id=$1";
inline constexpr std::string_view DIAGNOSE_ANLEGEN =
    "INSERT INTO diagnose_zustimmung (aktiv, epoch, granted_at, konto_id, stand) VALUES ($1,$2,$3,$4,1) "
    "ON CONFLICT DO NOTHING";
inline constexpr std::string_view DIAGNOSE_AENDERN =
    "UPDATE diagnose_zustimmung SET aktiv=$1, epoch=$2, granted_at=$3, stand=stand+1 WHERE konto_id=$4 AND stand=$5";

// The account's automatic diagnostic reports, by account id ($1).
inline constexpr std::string_view DIAGNOSE_BERICHTE_ENTFERNEN =
    "DELETE FROM berichte WHERE art IN ('fehler','tempo','absturz') AND sitzung_id IN "
    "(SELECT id FROM sitzungen WHERE konto_id=$1)";

template <class Zeile>
DiagnoseZustimmung diagnose_aus(const Zeile& z) {
  return DiagnoseZustimmung{z.zahl(0) != 0, z.zahl(1), z.zahl(2), z.zahl(3)};
}

template <class Zeile>
SyncZustimmung zustimmung_aus(const Zeile& z) {
  return SyncZustimmung{z.zahl(0) != 0, z.zahl(1), z.zahl(2), z.zahl(3), z.zahl(4), z.zahl(5)};
}

inline constexpr std::string_view SITZUNG_SPALTEN =
    "id, konto_id, fingerprint, device_name, app_version, kanal, erstellt_at, zuletzt_at, beendet_at";

// Hands the account's fields to `binden` in the order of KONTO_SPALTEN.
// The statements store an empty guest key or address (the 3rd and 7th) as
// NULL, so the unique indexes only compare real ones.
template <class Binden>
void konto_felder(const Konto& k, Binden&& binden) {
  binden(k.id), binden(k.email), binden(k.email_norm), binden(k.passwort_hash), binden(k.bestaetigt);
  binden(k.gast), binden(k.gast_schluessel), binden(k.erstellt_at), binden(k.totp_geheim), binden(k.totp_aktiv);
  binden(k.totp_letzter_schritt), binden(k.totp_reserve), binden(k.einstellungen), binden(k.onboarded);
  binden(k.avatar), binden(k.legal_terms_version), binden(k.legal_privacy_version), binden(k.legal_sprache);
  binden(k.legal_at), binden(k.loeschung_faellig_at), binden(k.version);
}

// A row of KONTO_SPALTEN; `Zeile` reads column i with text(i) and zahl(i).
template <class Zeile>
Konto konto_aus(const Zeile& z) {
  Konto k;
  k.id = z.text(0);
  k.email = z.text(1);
  k.email_norm = z.text(2);
  k.passwort_hash = z.text(3);
  k.bestaetigt = z.zahl(4) != 0;
  k.gast = z.zahl(5) != 0;
  k.gast_schluessel = z.text(6);
  k.erstellt_at = z.zahl(7);
  k.totp_geheim = z.text(8);
  k.totp_aktiv = z.zahl(9) != 0;
  k.totp_letzter_schritt = z.zahl(10);
  k.totp_reserve = z.text(11);
  k.einstellungen = z.text(12);
  k.onboarded = z.zahl(13) != 0;
  k.avatar = z.text(14);
  k.legal_terms_version = z.text(15);
  k.legal_privacy_version = z.text(16);
  k.legal_sprache = z.text(17);
  k.legal_at = z.zahl(18);
  k.loeschung_faellig_at = z.zahl(19);
  k.version = z.zahl(20);
  return k;
}

inline constexpr std::string_view BATTLE_SPALTEN =
    "id, von, an, dauer, status, erstellt_at, start_at, ende_at, aufgegeben_von";

template <class Zeile>
Battle battle_aus(const Zeile& z) {
  return Battle{z.text(0), z.text(1), z.text(2), z.text(3), z.text(4), z.zahl(5), z.zahl(6), z.zahl(7), z.text(8)};
}

// A row of SITZUNG_SPALTEN.
template <class Zeile>
Sitzung sitzung_aus(const Zeile& z) {
  return Sitzung{z.text(0), z.text(1), z.text(2), z.text(3), z.text(4), z.text(5), z.zahl(6), z.zahl(7), z.zahl(8)};
}

// "a, b" of table t as "t.a, t.b".
inline std::string spalten_von(std::string_view tabelle, std::string_view spalten) {
  std::string aus;
  for (size_t anfang = 0; anfang < spalten.size();) {
    auto ende = spalten.find(',', anfang);
    if (ende == std::string_view::npos) ende = spalten.size();
    auto name = spalten.substr(anfang, ende - anfang);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    aus += (aus.empty() ? "" : ", ") + std::string(tabelle) + "." + std::string(name);
    anfang = ende + 1;
  }
  return aus;
}

// A session with its account; the backend appends the session id's
// parameter.
inline std::string sitzung_mit_konto_lesen() {
  return "SELECT " + spalten_von("s", SITZUNG_SPALTEN) + ", " + spalten_von("k", KONTO_SPALTEN) +
         " FROM sitzungen s JOIN konten k ON k.id = s.konto_id WHERE s.id=";
}

// A row of sitzung_mit_konto_lesen().
template <class Zeile>
std::pair<Sitzung, Konto> sitzung_mit_konto_aus(const Zeile& z) {
  // The account's columns follow the session's nine.
  struct Versetzt {
    const Zeile& z;
    std::string text(int i) const { return z.text(i + 9); }
    int64_t zahl(int i) const { return z.zahl(i + 9); }
  };
  return {sitzung_aus(z), konto_aus(Versetzt{z})};
}

// The relay's statements. A box by its PC id ($1); a new one with id, key
// hash and time as $1 to $3.
inline constexpr std::string_view HANDY_BOX_LESEN =
    "SELECT pc_id, lese_hash, erstellt_at, version FROM handy_boxen WHERE pc_id=$1";
inline constexpr std::string_view HANDY_BOX_ANLEGEN =
    "INSERT INTO handy_boxen (pc_id, lese_hash, erstellt_at, version) VALUES ($1,$2,$3,1) ON CONFLICT DO NOTHING";
// Every write to a box first counts the box's version on from $2 ($1 the
// PC id) and, in the same step, forgets the entries expired at $3.
inline constexpr std::string_view HANDY_BOX_WEITER =
    "UPDATE handy_boxen SET version=version+1 WHERE pc_id=$1 AND version=$2";
inline constexpr std::string_view HANDY_ABGELAUFENE =
    "DELETE FROM handy_faecher WHERE pc_id=$1 AND ablauf_at>0 AND ablauf_at<=$2";
// An entry with PC id, kind, key, value, size and expiry as $1 to $6,
// replacing one of the same kind and key (it keeps its place).
inline constexpr std::string_view HANDY_FACH_SETZEN =
    "INSERT INTO handy_faecher (pc_id, art, schluessel, wert, groesse, ablauf_at) VALUES ($1,$2,$3,$4,$5,$6) "
    "ON CONFLICT (pc_id, art, schluessel) DO UPDATE SET wert=excluded.wert, groesse=excluded.groesse, "
    "ablauf_at=excluded.ablauf_at";
inline constexpr std::string_view HANDY_FACH_ENTFERNEN =
    "DELETE FROM handy_faecher WHERE pc_id=$1 AND art=$2 AND schluessel=$3";
// Live entries (not expired at $3) of box $1 and kind $2; one by key $4.
// The value column is left empty where a list does not need it.
inline constexpr std::string_view HANDY_FACH_LESEN =
    "SELECT art, schluessel, wert, groesse, ablauf_at FROM handy_faecher WHERE pc_id=$1 AND art=$2 "
    "AND (ablauf_at=0 OR ablauf_at>$3) AND schluessel=$4";
inline constexpr std::string_view HANDY_FAECHER_LESEN =
    "SELECT art, schluessel, wert, groesse, ablauf_at FROM handy_faecher WHERE pc_id=$1 AND art=$2 "
    "AND (ablauf_at=0 OR ablauf_at>$3) ORDER BY nr";
inline constexpr std::string_view HANDY_FAECHER_OHNE_WERT =
    "SELECT art, schluessel, '', groesse, ablauf_at FROM handy_faecher WHERE pc_id=$1 AND art=$2 "
    "AND (ablauf_at=0 OR ablauf_at>$3) ORDER BY nr";

template <class Zeile>
HandyBox handy_box_aus(const Zeile& z) {
  return HandyBox{z.text(0), z.text(1), z.zahl(2), z.zahl(3)};
}

template <class Zeile>
HandyFach handy_fach_aus(const Zeile& z) {
  return HandyFach{z.text(0), z.text(1), z.text(2), z.zahl(3), z.zahl(4)};
}

// The notes cloud's statements. A PC's binding by PC id ($1); a new one
// with account and time as $2 and $3, replacing an older one.
inline constexpr std::string_view NOTIZ_PC_LESEN = "SELECT konto_id FROM notiz_pcs WHERE pc_id=$1";
inline constexpr std::string_view NOTIZ_PC_BINDEN =
    "INSERT INTO notiz_pcs (pc_id, konto_id, gebunden_at) VALUES ($1,$2,$3) "
    "ON CONFLICT (pc_id) DO UPDATE SET konto_id=excluded.konto_id, gebunden_at=excluded.gebunden_at";
inline constexpr std::string_view NOTIZ_PCS_ZAEHLEN = "SELECT COUNT(*) FROM notiz_pcs WHERE konto_id=$1";
inline constexpr std::string_view NOTIZ_STAND_LESEN = "SELECT stand FROM notiz_staende WHERE konto_id=$1";
// A note write first counts the account's counter on from $2; the first
// write of an account starts its counter.
inline constexpr std::string_view NOTIZ_STAND_ANLEGEN =
    "INSERT INTO notiz_staende (konto_id, stand) VALUES ($1,0) ON CONFLICT DO NOTHING";
inline constexpr std::string_view NOTIZ_STAND_WEITER =
    "UPDATE notiz_staende SET stand=stand+1 WHERE konto_id=$1 AND stand=$2";
// Account, id, record, rev and recording id as $1 to $5.
inline constexpr std::string_view NOTIZ_SETZEN =
    "INSERT INTO notizen (konto_id, id, daten, rev, diktat_id) VALUES ($1,$2,$3,$4,$5) "
    "ON CONFLICT (konto_id, id) DO UPDATE SET daten=excluded.daten, rev=excluded.rev, diktat_id=excluded.diktat_id";
inline constexpr std::string_view NOTIZ_LESEN =
    "SELECT id, daten, rev, diktat_id FROM notizen WHERE konto_id=$1 AND id=$2";
inline constexpr std::string_view NOTIZ_NACH_DIKTAT =
    "SELECT id, daten, rev, diktat_id FROM notizen WHERE konto_id=$1 AND diktat_id=$2";
inline constexpr std::string_view NOTIZEN_SEIT =
    "SELECT id, daten, rev, diktat_id FROM notizen WHERE konto_id=$1 AND rev>$2 ORDER BY rev";
inline constexpr std::string_view NOTIZEN_ZAEHLEN = "SELECT COUNT(*) FROM notizen WHERE konto_id=$1";
// Account, id, type, order and Base64 bytes as $1 to $5.
inline constexpr std::string_view WARTEND_ABLEGEN =
    "INSERT INTO notiz_wartende (konto_id, id, typ, seit, daten) VALUES ($1,$2,$3,$4,$5) ON CONFLICT DO NOTHING";
inline constexpr std::string_view WARTENDE_LESEN =
    "SELECT id, typ, seit, '' FROM notiz_wartende WHERE konto_id=$1 ORDER BY seit, nr";
inline constexpr std::string_view WARTEND_LESEN =
    "SELECT id, typ, seit, daten FROM notiz_wartende WHERE konto_id=$1 AND id=$2";
inline constexpr std::string_view WARTEND_ENTFERNEN = "DELETE FROM notiz_wartende WHERE konto_id=$1 AND id=$2";

template <class Zeile>
NotizZeile notiz_zeile_aus(const Zeile& z) {
  return NotizZeile{z.text(0), z.text(1), z.zahl(2), z.text(3)};
}

template <class Zeile>
Wartend wartend_aus(const Zeile& z) {
  return Wartend{z.text(0), z.text(1), z.zahl(2), z.text(3)};
}

}  // namespace quorvel::konto::speicher::schema
