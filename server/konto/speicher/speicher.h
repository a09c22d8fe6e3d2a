#pragma once

// The account service's storage: one interface, with SQLite (one file in the
// data folder) as the embedded default and PostgreSQL for many instances.
// Everything a second instance needs lives here, never only in memory.
// May include only the standard library.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::konto::speicher {

// Raised when the database cannot be reached or refuses a statement; the
// service answers such a request with 503 and changes nothing.
struct SpeicherFehler : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One account, or a guest. Times are Unix seconds; 0 means "never".
struct Konto {
  std::string id;                    // the token subject `sub`
  std::string email;                 // as typed at sign-up; empty for a guest
  std::string email_norm;            // lower-cased, the unique lookup key
  std::string passwort_hash;         // Argon2id string with its parameters
  bool bestaetigt = false;           // address confirmed
  bool gast = false;
  std::string gast_schluessel;       // the guest device key, unique; empty otherwise
  int64_t erstellt_at = 0;
  // Two-factor sign-in: the Base32 secret exists from enrolment on, `totp_aktiv`
  // once a code confirmed it. The last used time step stops a replayed code.
  std::string totp_geheim;
  bool totp_aktiv = false;
  int64_t totp_letzter_schritt = 0;
  std::string totp_reserve;          // JSON list of hashed backup codes
  std::string einstellungen;         // JSON object of the synced settings
  bool onboarded = false;
  std::string avatar;
  std::string legal_terms_version;   // the pair last accepted
  std::string legal_privacy_version;
  std::string legal_sprache;         // the language of the texts accepted
  int64_t legal_at = 0;
  int64_t loeschung_faellig_at = 0;  // a scheduled deletion's due time
  // Counts the writes of the row: a write from a copy read before another
  // one landed is refused instead of undoing it.
  int64_t version = 0;
};

// A signed-in device: the access tokens' `sid`.
struct Sitzung {
  std::string id;
  std::string konto_id;
  std::string fingerprint;
  std::string device_name;
  std::string app_version;
  std::string kanal;
  int64_t erstellt_at = 0;
  int64_t zuletzt_at = 0;
  int64_t beendet_at = 0;            // 0 while the session lives
};

// What a rotation found. Refresh tokens are known only by their hashes.
struct Erneuerung {
  enum class Art {
    Gedreht,     // the token was live: consumed now, the successor stored
    Verbraucht,  // the token was consumed before: see the successor fields
    Unbekannt,   // no such token (or the proposed successor is taken)
    Beendet,     // its session has ended
  };
  Art art = Art::Unbekannt;
  std::string sitzung_id;
  std::string konto_id;              // the session's account and device
  std::string fingerprint;
  int64_t verbraucht_at = 0;         // Verbraucht: when it was consumed
  std::string nachfolger_hash;       // Verbraucht: the successor it got
  std::string nachfolger_geheim;     // Verbraucht: the sealed successor
  bool nachfolger_verbraucht = false;
};

// A fixed-window counter of attempts.
struct Zaehlerstand {
  int64_t anzahl = 0;
  int64_t fenster_start = 0;
};

// An account's cloud-sync consent. The generation counts every recorded
// choice; a sync proof of an older one no longer opens the data. `stand`
// counts the row's writes (0: never written).
struct SyncZustimmung {
  bool granted = false;
  int64_t recorded_at = 0;
  int64_t generation = 0;
  int64_t choice_generation = 0;
  int64_t choice_revision = 0;
  int64_t stand = 0;
};

// An account's diagnostic consent. The epoch counts the switch-offs, so a
// proof from before one no longer counts; `stand` counts the row's writes
// (0: never written).
struct DiagnoseZustimmung {
  bool aktiv = false;
  int64_t epoch = 0;
  int64_t granted_at = 0;
  int64_t stand = 0;
};

// One synced data set of an account, as the device uploaded it.
struct SyncBlob {
  std::string blob;
  int64_t updated_at = 0;
};

// A data set with the generation it belongs to, as the account's export
// lists them.
struct SyncDatensatz {
  int64_t generation = 0;
  std::string name;
  std::string blob;
  int64_t updated_at = 0;
};

// The ranking's public profile of an account.
struct Profil {
  std::string konto_id;
  std::string handle;   // the display name; unique among accounts
  std::string country;
  bool lb_opt_in = false;
  bool battle_opt_in = false;
};

// One account's words over a span of days.
struct Rangzeile {
  std::string konto_id;
  std::string handle;
  int64_t woerter = 0;
};

// An account's words over several spans of days, and its days with
// speech: what every token answer carries, read together.
struct Wortstand {
  std::vector<int64_t> woerter;   // one per span asked for, in that order
  std::vector<std::string> tage;  // in order, each day once
};

// A rotation with what its answer shows; `konto` and `stand` stay empty
// for an unknown token and an ended session.
struct ErneuerungMitStand {
  Erneuerung erneuerung;
  std::optional<Konto> konto;
  Wortstand stand;
};

// A weekly battle: a challenge from `von` to `an`, then a run between them.
struct Battle {
  std::string id;
  std::string von;
  std::string an;
  std::string dauer;    // "24h", "woche", "monat"
  std::string status;   // "offen", "laeuft", "beendet", "zurueck", "abgelehnt", "verworfen"
  int64_t erstellt_at = 0;
  int64_t start_at = 0;
  int64_t ende_at = 0;
  std::string aufgegeben_von;
};

// A PC's phone-notes relay box. Only a hash of the box key is kept;
// `version` counts every write to the box and its entries.
struct HandyBox {
  std::string pc_id;
  std::string lese_hash;
  int64_t erstellt_at = 0;
  int64_t version = 0;
};

// One entry of a box, by kind and key: a pairing token with the phone's
// request and the PC's answer, a released drop key, an envelope, a
// receipt. `ablauf_at` 0: kept until removed.
struct HandyFach {
  std::string art;
  std::string schluessel;
  std::string wert;
  int64_t groesse = 0;
  int64_t ablauf_at = 0;
};

// One note of an account's notes cloud: its cloud record as JSON text,
// the account's change counter when it was last written, and the id of the
// waiting recording it was filed from (empty otherwise).
struct NotizZeile {
  std::string id;
  std::string daten;
  int64_t rev = 0;
  std::string diktat_id;
};

// A recording waiting for a PC to transcribe it; `daten` holds its bytes
// as Base64 and stays empty in a list.
struct Wartend {
  std::string id;
  std::string typ;
  int64_t seit = 0;
  std::string daten;
};

// How long a consumed refresh token stays known for reuse detection.
inline constexpr int64_t VERBRAUCHT_AUFBEWAHREN_S = 30 * 86400;
// The longest counting window; a counter whose window began longer ago
// has ended whatever its window, and is forgotten.
inline constexpr int64_t ZAEHLER_FENSTER_MAX_S = 86400;

class Speicher {
 public:
  virtual ~Speicher() = default;

  // The schema version after the migrations that opening ran.
  virtual int schema_version() = 0;

  // Accounts. `konto_anlegen` is false when the address or the guest key is
  // already taken; nothing is stored then.
  virtual bool konto_anlegen(const Konto& konto) = 0;
  virtual std::optional<Konto> konto(std::string_view id) = 0;
  virtual std::optional<Konto> konto_nach_email(std::string_view email_norm) = 0;
  virtual std::optional<Konto> konto_nach_gast(std::string_view gast_schluessel) = 0;
  // Writes every field of an existing account that is still at
  // `konto.version`, counting the version up; false when it is gone, was
  // written since, or the new address is taken.
  virtual bool konto_speichern(const Konto& konto) = 0;
  // Reads the account, lets `aenderung` change it and writes it, reading
  // and changing again while other writes come between. The account as
  // written; nothing when it is gone, `aenderung` declined (false) or the
  // write was refused.
  std::optional<Konto> konto_aendern(std::string_view id, const std::function<bool(Konto&)>& aenderung);
  // Removes the account with its sessions, tokens, codes and reports.
  virtual void konto_entfernen(std::string_view id) = 0;
  virtual std::vector<std::string> faellige_loeschungen(int64_t jetzt) = 0;

  // Sessions, each created with its first refresh token. With
  // `konto_version`, only while the session's account is still at that
  // version, which counts up in the same step: a count of its sessions read
  // at that version still holds. False, and nothing stored, otherwise.
  virtual bool sitzung_anlegen(const Sitzung& sitzung, std::string_view refresh_hash,
                               std::optional<int64_t> konto_version) = 0;
  void sitzung_anlegen(const Sitzung& sitzung, std::string_view refresh_hash) {
    sitzung_anlegen(sitzung, refresh_hash, std::nullopt);
  }
  virtual std::optional<Sitzung> sitzung(std::string_view id) = 0;
  // The session with its account in one read, as every signed-in request
  // needs them.
  virtual std::optional<std::pair<Sitzung, Konto>> sitzung_mit_konto(std::string_view sitzung_id) = 0;
  virtual std::vector<Sitzung> aktive_sitzungen(std::string_view konto_id) = 0;
  virtual void sitzung_beenden(std::string_view id, int64_t jetzt) = 0;
  // Ends every live session of the account, except `ausser` when given.
  virtual void alle_sitzungen_beenden(std::string_view konto_id, int64_t jetzt, std::string_view ausser = {}) = 0;
  // Moves a session to another account (a guest taken over by a sign-in).
  virtual void sitzung_umhaengen(std::string_view id, std::string_view konto_id) = 0;
  virtual void sitzung_vermerken(std::string_view id, std::string_view app_version, int64_t jetzt) = 0;
  // Keeps a report a refresh carried ("tempo", "absturz"): JSON text.
  virtual void bericht_ablegen(std::string_view sitzung_id, std::string_view art, std::string_view json, int64_t jetzt) = 0;
  virtual std::vector<std::string> berichte(std::string_view sitzung_id, std::string_view art) = 0;

  // One atomic step: a live token is consumed and `neu_hash` becomes the
  // session's live token, its plain text sealed under the old token as
  // `neu_geheim`; the session is noted as seen now, with `app_version`
  // when given. A consumed token changes nothing and tells what it got.
  // Consumed tokens of the session older than VERBRAUCHT_AUFBEWAHREN_S are
  // forgotten on the way, so a session's rows do not grow without end.
  virtual Erneuerung erneuern(std::string_view alt_hash, std::string_view neu_hash, std::string_view neu_geheim,
                              std::string_view app_version, int64_t jetzt) = 0;
  // `erneuern`, then for a live or consumed token what the answer to it
  // shows: the session's account, when it still exists, and its words over
  // `spannen` as `wortstand` gives them. A backend may do all in one trip.
  virtual ErneuerungMitStand erneuern_und_lesen(std::string_view alt_hash, std::string_view neu_hash,
                                                std::string_view neu_geheim, std::string_view app_version,
                                                int64_t jetzt,
                                                const std::vector<std::pair<std::string, std::string>>& spannen);
  // The session a token (live or consumed) belongs to, if any.
  virtual std::optional<std::string> sitzung_des_tokens(std::string_view hash) = 0;

  // One-time codes sent by mail (address confirmation, password reset):
  // one per account and purpose, a new one replaces the old.
  virtual void code_setzen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                           int64_t ablauf_at) = 0;
  // True and the code is gone when it matches and has not expired.
  virtual bool code_einloesen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                              int64_t jetzt) = 0;

  // Counts one attempt under `schluessel` in a window of `fenster_s`
  // seconds (at most ZAEHLER_FENSTER_MAX_S) and returns the count
  // including it. Counters of every key whose window ended that long ago
  // are removed on the way, so a stream of new keys (addresses) does not
  // grow the table without end.
  virtual Zaehlerstand zaehlen(std::string_view schluessel, int64_t jetzt, int64_t fenster_s) = 0;
  virtual void zaehler_loeschen(std::string_view schluessel) = 0;

  // The account's consent; a fresh one (stand 0) when none was recorded.
  virtual SyncZustimmung sync_zustimmung(std::string_view konto_id) = 0;
  // Writes `neu` while the stored row is still at `stand` (0: none yet),
  // counting it up; false when another write came first or the account is
  // gone. With `uebernehmen_aus`, the data sets of that generation are
  // copied into the generation of `neu` in the same step.
  virtual bool sync_zustimmung_setzen(std::string_view konto_id, const SyncZustimmung& neu, int64_t stand,
                                      std::optional<int64_t> uebernehmen_aus) = 0;
  // Data sets belong to the consent generation they were written under.
  virtual std::optional<SyncBlob> sync_blob(std::string_view konto_id, int64_t generation, std::string_view name) = 0;
  // Stores the data set while the stored copy's time stamp is still
  // `erwartet_at` (0: none stored yet); false otherwise.
  virtual bool sync_blob_setzen(std::string_view konto_id, int64_t generation, std::string_view name,
                                std::string_view blob, int64_t updated_at, int64_t erwartet_at) = 0;
  // The newest generation up to `hoechstens` that holds data sets.
  virtual std::optional<int64_t> sync_daten_generation(std::string_view konto_id, int64_t hoechstens) = 0;
  // Every data set of the account, of every generation, ordered by
  // generation and then by name (byte order).
  virtual std::vector<SyncDatensatz> sync_daten_alle(std::string_view konto_id) = 0;
  // The ranking. Books `woerter` on the account's local `tag` once per
  // report id: false, and nothing booked, when that id was booked before
  // (two devices sending one report at once count it once).
  virtual bool woerter_buchen(std::string_view konto_id, std::string_view report_id, std::string_view tag,
                              int64_t woerter, int64_t jetzt) = 0;
  // Notes the account's local days with speech.
  virtual void tage_vermerken(std::string_view konto_id, const std::vector<std::string>& tage) = 0;
  virtual std::vector<std::string> aktive_tage(std::string_view konto_id) = 0;
  // False when another account holds the handle; nothing is stored then.
  virtual bool profil_setzen(const Profil& profil) = 0;
  virtual std::optional<Profil> profil(std::string_view konto_id) = 0;
  // The words of every account that takes part, for the days from `von` to
  // `bis` (texts "YYYY-MM-DD"; empty: no bound), most first, then by handle.
  virtual std::vector<Rangzeile> rangliste(std::string_view von, std::string_view bis) = 0;
  // The words of one account in that span, whether it takes part or not.
  virtual int64_t woerter_von(std::string_view konto_id, std::string_view von, std::string_view bis) = 0;
  // `woerter_von` for each span (von, bis) with `aktive_tage`, in one read.
  virtual Wortstand wortstand(std::string_view konto_id,
                              const std::vector<std::pair<std::string, std::string>>& spannen) = 0;
  // The words the account's reports brought between two times.
  virtual int64_t woerter_zwischen(std::string_view konto_id, int64_t von_at, int64_t bis_at) = 0;
  virtual std::optional<Profil> profil_nach_handle(std::string_view handle) = 0;
  // Handles of findable accounts starting with `praefix` (letter case
  // aside), in order, at most `hoechstens`.
  virtual std::vector<std::string> handles_suchen(std::string_view praefix, int64_t hoechstens) = 0;
  virtual void battle_anlegen(const Battle& battle) = 0;
  virtual std::optional<Battle> battle(std::string_view id) = 0;
  // Every battle the account is part of, newest first.
  virtual std::vector<Battle> battles(std::string_view konto_id) = 0;
  // Moves the battle from `erwartet` to `neu` in one step: false when it
  // was no longer `erwartet` (another request came first).
  virtual bool battle_umstellen(const Battle& neu, std::string_view erwartet) = 0;

  // The account's diagnostic consent; a fresh one (stand 0) when none was
  // recorded. Written like the sync consent: while the row is at `stand`.
  virtual DiagnoseZustimmung diagnose_zustimmung(std::string_view konto_id) = 0;
  virtual bool diagnose_zustimmung_setzen(std::string_view konto_id, const DiagnoseZustimmung& neu, int64_t stand) = 0;
  // Removes the automatic diagnostic reports ("fehler", "tempo", "absturz")
  // of every session of the account, as a withdrawn consent asks.
  virtual void diagnose_berichte_entfernen(std::string_view konto_id) = 0;

  // Phone-notes relay boxes; `handy_box_anlegen` is false, and nothing is
  // stored, when the PC id has a box already.
  virtual std::optional<HandyBox> handy_box(std::string_view pc_id) = 0;
  virtual bool handy_box_anlegen(const HandyBox& box) = 0;
  // Stores `fach` (with `entfernen`: removes the entry of its kind and key)
  // while the box is still at `version`, counting it up in the same step,
  // and forgets the box's entries expired at `jetzt`. False, and nothing
  // changed, when another write came first or the box is gone.
  virtual bool handy_fach_schreiben(std::string_view pc_id, int64_t version, const HandyFach& fach, bool entfernen,
                                    int64_t jetzt) = 0;
  // An entry that has not expired at `jetzt`.
  virtual std::optional<HandyFach> handy_fach(std::string_view pc_id, std::string_view art,
                                              std::string_view schluessel, int64_t jetzt) = 0;
  // The live entries of one kind in the order they came; without
  // `mit_wert` their values stay empty (an inbox list reads no envelope).
  virtual std::vector<HandyFach> handy_faecher(std::string_view pc_id, std::string_view art, int64_t jetzt,
                                               bool mit_wert) = 0;

  // The notes cloud. A PC's box is bound to one account at a time; all PCs
  // of that account share its notes.
  virtual std::optional<std::string> notiz_pc_konto(std::string_view pc_id) = 0;
  virtual void notiz_pc_binden(std::string_view pc_id, std::string_view konto_id, int64_t jetzt) = 0;
  // How many PCs are bound to the account.
  virtual int64_t notiz_pcs(std::string_view konto_id) = 0;
  // The account's change counter: the `rev` of its last note write, 0
  // before the first.
  virtual int64_t notiz_stand(std::string_view konto_id) = 0;
  virtual std::optional<NotizZeile> notiz(std::string_view konto_id, std::string_view id) = 0;
  virtual std::optional<NotizZeile> notiz_nach_diktat(std::string_view konto_id, std::string_view diktat_id) = 0;
  // The notes written after change counter `seit`, in the order written.
  virtual std::vector<NotizZeile> notizen_seit(std::string_view konto_id, int64_t seit) = 0;
  virtual int64_t notizen_anzahl(std::string_view konto_id) = 0;
  // Stores `zeile` with `rev` = `stand` + 1 while the account's counter is
  // still at `stand`, counting it on in the same step. False, and nothing
  // changed, when another write came first: two PCs never lose an edit.
  virtual bool notiz_schreiben(std::string_view konto_id, int64_t stand, const NotizZeile& zeile) = 0;
  // Waiting recordings, in the order of `seit`; an id already waiting is
  // not replaced.
  virtual bool wartend_ablegen(std::string_view konto_id, const Wartend& w) = 0;
  virtual std::vector<Wartend> wartende(std::string_view konto_id) = 0;
  virtual std::optional<Wartend> wartend(std::string_view konto_id, std::string_view id) = 0;
  virtual bool wartend_entfernen(std::string_view konto_id, std::string_view id) = 0;
};

// Opens the storage named by `ort`: a PostgreSQL connection URL
// ("postgresql://..."), or empty for the SQLite file in `datenordner`.
// Raises SpeicherFehler when it cannot be opened or migrated.
std::unique_ptr<Speicher> oeffnen(std::string_view ort, const std::filesystem::path& datenordner);

// What a test may arrange for the SQLite file: `sync` answers each sync of
// its files first (false fails it, as a failing disk would), `eingereiht`
// hears how many writes wait for the writer after each one joined them.
struct SqliteNaehte {
  std::function<bool()> sync;
  std::function<void(size_t)> eingereiht;
};

std::unique_ptr<Speicher> oeffne_sqlite(const std::filesystem::path& datei, SqliteNaehte naehte = {});
// What a test may arrange for the PostgreSQL store: `vor_commit` runs on
// a writer just before a group of rotations is committed, or one that came
// alone is run by itself (a test holds it there),
// `eingereiht` hears how many rotations wait for their writer after each
// one joined them, `schreiber` is the number of writers (0 for the
// store's own).
struct PostgresNaehte {
  std::function<void()> vor_commit;
  std::function<void(size_t)> eingereiht;
  int schreiber = 0;
};

std::unique_ptr<Speicher> oeffne_postgres(const std::string& url, PostgresNaehte naehte = {});

}  // namespace quorvel::konto::speicher
