#include "discord/bot/gedaechtnis.h"

#include <sqlite3.h>

#include <memory>
#include <string_view>
#include <system_error>

#include "core/file_ops.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::gedaechtnis {
namespace {

using fehler::DiscordBotFehler;

constexpr std::string_view NICHT_LESBAR = "Das Gedächtnis ließ sich nicht lesen.";
constexpr std::string_view NICHT_AENDERBAR = "Das Gedächtnis ließ sich nicht ändern. Versuche es noch einmal.";

// Any SQLite failure inside one call; turned into the user's sentence at the
// call's edge, so its own text never reaches the window.
struct SqlFehler {};

void pruefe(int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw SqlFehler{};
}

// One connection that is closed on every way out; a failed close on the
// regular way counts as a failure of the call.
class Verbindung {
 public:
  Verbindung(const std::filesystem::path& db, double warten_s) {
    file_ops::check_database_open(db);
    // Read-write without create: the bot's database is never made here.
    const int rc = sqlite3_open_v2(db.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw SqlFehler{};
    }
    sqlite3_busy_timeout(db_, static_cast<int>(warten_s * 1000.0));
    ausfuehren("PRAGMA secure_delete = ON");
  }
  ~Verbindung() {
    if (db_) sqlite3_close_v2(db_);
  }
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;

  void schliessen() {
    sqlite3* db = db_;
    db_ = nullptr;
    pruefe(sqlite3_close(db));
  }
  void ausfuehren(const char* sql) { pruefe(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  sqlite3* roh() const { return db_; }

  bool hat_tabelle() {
    auto st = vorbereiten("SELECT 1 FROM sqlite_master WHERE type='table' AND name='facts'");
    const int rc = sqlite3_step(st.get());
    pruefe(rc);
    return rc == SQLITE_ROW;
  }

  using Anweisung = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;
  Anweisung vorbereiten(const char* sql) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    Anweisung a(st, &sqlite3_finalize);
    pruefe(rc);
    return a;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string text_spalte(sqlite3_stmt* st, int spalte) {
  const auto* p = sqlite3_column_text(st, spalte);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, spalte)))
           : std::string();
}

bool datei_da(const std::filesystem::path& db) {
  std::error_code ec;
  return std::filesystem::is_regular_file(db, ec);
}

}  // namespace

std::vector<Eintrag> liste(const std::filesystem::path& db, double warten_s) {
  if (!datei_da(db)) return {};
  try {
    Verbindung v(db, warten_s);
    std::vector<Eintrag> out;
    if (v.hat_tabelle()) {
      auto st = v.vorbereiten("SELECT id, user_id, user_name, fact, created_at FROM facts ORDER BY id DESC LIMIT ?");
      pruefe(sqlite3_bind_int(st.get(), 1, MAX_EINTRAEGE));
      int rc;
      while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        Eintrag e;
        e.id = sqlite3_column_int64(st.get(), 0);
        e.personId = text_spalte(st.get(), 1);
        e.person = text_spalte(st.get(), 2);
        e.text = text_spalte(st.get(), 3);
        e.zeit = sqlite3_column_int64(st.get(), 4);  // null reads as 0
        out.push_back(std::move(e));
      }
      pruefe(rc);
    }
    v.schliessen();
    return out;
  } catch (const SqlFehler&) {
    throw DiscordBotFehler("gedaechtnis", NICHT_LESBAR);
  }
}

int loeschen(const std::filesystem::path& db, const Auswahl& auswahl, double warten_s) {
  if (!datei_da(db)) return 0;
  try {
    Verbindung v(db, warten_s);
    int anzahl = 0;
    if (v.hat_tabelle()) {
      // Immediate: the write lock is waited for up front, under the busy
      // time-out, instead of failing half-way when the bot writes.
      v.ausfuehren("BEGIN IMMEDIATE");
      try {
        Verbindung::Anweisung st(nullptr, &sqlite3_finalize);
        if (auswahl.eintrag) {
          st = v.vorbereiten("DELETE FROM facts WHERE id = ?");
          pruefe(sqlite3_bind_int64(st.get(), 1, *auswahl.eintrag));
        } else if (auswahl.person) {
          st = v.vorbereiten("DELETE FROM facts WHERE user_id = ?");
          pruefe(sqlite3_bind_text(st.get(), 1, auswahl.person->data(), static_cast<int>(auswahl.person->size()),
                                   SQLITE_TRANSIENT));
        } else {
          st = v.vorbereiten("DELETE FROM facts");
        }
        pruefe(sqlite3_step(st.get()));
        anzahl = sqlite3_changes(v.roh());
        st.reset();
        v.ausfuehren("COMMIT");
      } catch (const SqlFehler&) {
        sqlite3_exec(v.roh(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
      // Copies the WAL into the file and cuts it to nothing, so the old
      // copies of the deleted rows go too; the bot may keep it busy, and the
      // deletion stands either way.
      sqlite3_exec(v.roh(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    v.schliessen();
    return anzahl < 0 ? 0 : anzahl;
  } catch (const SqlFehler&) {
    throw DiscordBotFehler("gedaechtnis", NICHT_AENDERBAR);
  }
}

}  // namespace quorvel::discord_bot::gedaechtnis
