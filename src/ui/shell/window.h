#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/shell/fenster_zustand.h"
#include "ui/shell/qml_vorwaermen.h"
#include "ui/shell/win_chrome.h"

class QQmlApplicationEngine;
class QQmlComponent;

namespace quorvel::devtools {
class LiveNeuladen;
}
namespace quorvel::ui_qml::brut {
class Regler;
class Brut;
}  // namespace quorvel::ui_qml::brut
#include <QQuickWindow>
class QScreen;
class QWindow;

// The QML main window of the application, held by the controller as its
// window. It offers the narrow surface of a classic widget window (show,
// raise, status, the settings signals) and, behind it, owns the main bridge,
// the tool applications, one engine and, once built, the window Main.qml
// makes. The window itself is built on first need: it takes seconds, and a
// new user sees the welcome window without waiting for it.
namespace quorvel::ui_qml {

// The folder of all QML files, fixed at first use.
const std::filesystem::path& QML_DIR();
std::filesystem::path _qml_dir();
// Test seam: the folder QML_DIR answers from now on.
void _set_qml_dir_for_tests(std::optional<std::filesystem::path> dir);

inline constexpr double VORWAERMER_JOIN_S = 5.0;
inline constexpr double ABBAU_LANGSAM_S = 1.0;

// The one window state of the process (`WinFenster`); made on first use,
// once the application exists, with it as parent.
FensterZustand& fenster_zustand();

// Ends one part at tear-down by calling its method `methode` (no
// arguments): true when nothing raised or there was nothing to end; a
// failure and a step slower than ABBAU_LANGSAM_S are logged.
bool abbau_schritt(QObject* teil, const char* methode, const std::string& name = {});

// The makers of the bridge and the tools. The bridge, the AI correction and
// the legal gate are required; a missing or failing optional tool leaves its
// field none. Each gets the window as its parent.
struct Werkzeuge {
  std::function<QObject*(QObject* parent, std::function<std::string()> token)> backend;
  std::function<QObject*(QObject* parent, const std::filesystem::path& ordner)> ki_app;
  std::function<QObject*(QObject* parent, QObject& backend, QObject& ki_app)> ziziru_app;
  std::function<QObject*(QObject* parent, QObject& backend, QObject& ki_app)> vorlagen_app;
  std::function<QObject*(QObject* parent, QObject& vorlagen_app)> vorlagen_welt;
  std::function<QObject*(QObject* parent, QObject& backend)> dolmetscher_app;
  std::function<bool()> discord_verfuegbar;
  std::function<QObject*(QObject* parent, QObject& backend)> discord_bot_app;
  std::function<QObject*(QObject* parent)> legal_gate;
};

struct FensterOptionen {
  bool hauptfenster_spaeter = false;
  // Told about a failed build of Main.qml before the error is raised.
  std::function<void(const std::exception&)> bei_ladefehler;
};

// The load error of Main.qml.
class LadeFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The mark of a main window built beside the interface: it is none of the
// engine's loaded roots.
inline constexpr char HAUPTFENSTER_NEBENHER[] = "quorvelHauptfensterNebenher";

class QmlWindow : public QObject {
  Q_OBJECT

 public:
  static constexpr int WARNUNGEN_DECKEL = 200;

  QmlWindow(Werkzeuge werkzeuge, QObject* parent = nullptr, FensterOptionen optionen = {});
  ~QmlWindow() override;

  // -- Building (reading `win` builds on first use unless torn down).
  QQuickWindow* win();
  void set_win(QQuickWindow* fenster);
  QQuickWindow* hauptfenster_wenn_geladen() const { return win_; }
  QQuickWindow* _hauptfenster_bauen();
  void hauptfenster_vorbereiten() noexcept;
  // Builds the main window beside the running interface: Main.qml compiled
  // on the engine's loader thread and created in slices between events.
  // `dann` runs once the build has ended, from the event loop (at once when
  // the window stands already or none can be built); a failed build is
  // reported by the next read of `win`, as a direct build reports it.
  // Reading `win` meanwhile finishes the build at once.
  void hauptfenster_nebenher(std::function<void()> dann);
  bool hauptfenster_entsteht() const { return !nach_brut_.empty(); }
  void _qml_vorwaermen_starten() noexcept;
  void vorwaermer_abbrechen() noexcept;
  void _teardown();
  std::optional<int> hauptfenster_ms() const { return hauptfenster_ms_; }
  bool abgebaut() const { return abgebaut_; }
  const QQmlComponent* main_vorab() const { return main_vorab_; }
  // Test seam: what runs once the background compilation of Main.qml has
  // ended, instead of handing the freed heap back; empty restores that.
  static void speicher_rueckgabe_setzen(std::function<void()> rueckgabe);
  qml_vorwaermen::QmlVorwaermer* qml_warm() const { return qml_warm_.get(); }

  // -- The developer live reload (a live run from the sources only).
  const devtools::LiveNeuladen* live() const { return live_.get(); }
  // An engine fitted like the window's own, reporting to the same warnings;
  // raises what the fitting raises.
  std::unique_ptr<QQmlApplicationEngine> neue_engine();
  // Loads Main.qml into `engine`: its new root window, or none with the
  // kept warnings of this load (or "unbekannter Fehler") in `grund`.
  QQuickWindow* main_laden(QQmlApplicationEngine& engine, std::string& grund);
  // Puts `fenster` in the place of the built main window (position, size,
  // visibility, native handling); the old window object is deleted.
  void live_uebernehmen(QQuickWindow& fenster);

  // -- Controller-facing pass-throughs to the bridge.
  void notify_update(const std::string& version, bool critical = false);
  void notify_update_lage(const std::string& lage, const std::string& grund = {}) noexcept;
  void set_status(const std::string& state);
  void set_error_banner(const std::string& text, const std::string& quelle = {}, const std::string& code = {});
  void set_perf_hint(const std::string& text, const QVariant& patch = {});
  void refresh_history();

  // -- Showing, the start picture's curtain, foreground.
  static bool _darf_zentrieren(QWindow* win);
  static void _welcome_einpassen(QWindow* win, QScreen* screen = nullptr);
  void _center_on_active_screen(QWindow* win);
  void _force_front(QWindow* win);
  static bool _vordergrund_nativ(QWindow* win);
  void _stile_nachziehen(QWindow* win);
  void vorhang_auf() { vorhang_an_ = true; }
  std::optional<win_chrome::Hwnd> vorhang_ziel_hwnd() const { return vorhang_hwnd_; }
  bool _vorhang_faengt(QWindow* win, std::function<void()> aktion);
  void vorhang_einloesen(std::function<void()> rueckruf = {});
  void show();
  void bring_to_front();
  void hide();
  void close();
  void raise_();
  void activateWindow();
  bool isVisible() const;

  // -- First-run views in the welcome window.
  void _ensure_welcome();
  bool show_welcome();
  // False also when called off the interface thread (the call is queued).
  bool show_setup_hint(const std::string& text);
  bool show_legal_gate();
  void clear_setup_hint();
  void show_onboarding();
  QQuickWindow* welcome() const { return welcome_; }

  // The ranking token the controller assigns; the bridge reads it through
  // its token provider on every use.
  void set_lb_token(std::string token) { lb_token_ = std::move(token); }

  QObject* backend() const { return backend_; }
  QQmlApplicationEngine* engine() const { return engine_.get(); }
  const QList<QQmlError>& warnings() const { return warnings_; }
  bool hat_win_chrome() const { return win_chrome_ != nullptr; }

  QObject* ki_app() const { return ki_app_; }
  QObject* ziziru_app() const { return ziziru_app_; }
  QObject* vorlagen_app() const { return vorlagen_app_; }
  QObject* vorlagen_welt() const { return vorlagen_welt_; }
  QObject* dolmetscher_app() const { return dolmetscher_app_; }
  QObject* dolmetscher() const { return dolmetscher_; }
  QObject* discord_bot_app() const { return discord_bot_app_; }
  QObject* legal_gate() const { return legal_gate_; }

 Q_SIGNALS:
  void settings_saved(const QVariantMap& werte);
  void dictionary_saved(const QVariantMap& werte);
  void history_cleared();
  void skin_changed(const QString& skin, const QString& bg);
  void capture_active(bool aktiv);

 public Q_SLOTS:
  void _open_login();
  void _open_url(const QString& url);
  void _on_warnings(const QList<QQmlError>& warnings);
  void _on_welcome_finished();
  void _on_logout_finished();

 private Q_SLOTS:
  void _settings_weiter(const QVariantMap& werte);
  void _dictionary_weiter(const QVariantMap& werte);
  void _konto_wechsel(bool laeuft);

 private:
  void werkzeuge_bauen(Werkzeuge& werkzeuge);
  void verbinden();
  void live_starten() noexcept;
  void chrome_anhaengen() noexcept;
  void chrome_abhaengen() noexcept;
  void hauptfenster_angelegt(QQuickWindow& fenster, int ms);
  void brut_beginnen();
  void brut_ende(int stand);
  void brut_abschliessen();
  void brut_abbrechen() noexcept;
  // Carries the window operation out, or records it while the curtain hangs.
  void tun_oder_merken(QQuickWindow* fenster, void (QWindow::*aktion)());
  bool hier_oder_spaeter(const char* name, std::function<void()> spaeter);

  // Class-level defaults hold also for an object whose construction failed
  // half-way.
  QPointer<QQuickWindow> win_;
  bool abgebaut_ = false;
  QQmlComponent* main_vorab_ = nullptr;
  // The build beside the interface: its pacing, its incubation, what waits
  // for its end, and whether the window came from it (then it is not one of
  // the engine's roots, and this object deletes it before the engine).
  std::unique_ptr<brut::Regler> brutregler_;
  std::unique_ptr<brut::Brut> brut_;
  std::vector<std::function<void()>> nach_brut_;
  bool brut_geplant_ = false;
  bool win_aus_brut_ = false;
  std::optional<qint64> brut_seit_;
  std::function<void(const std::exception&)> bei_ladefehler_;
  std::optional<int> hauptfenster_ms_;
  std::string lb_token_;
  std::unique_ptr<qml_vorwaermen::QmlVorwaermer> qml_warm_;
  QPointer<QObject> backend_;
  QPointer<QObject> ki_app_;
  QPointer<QObject> ziziru_app_;
  QPointer<QObject> vorlagen_app_;
  QPointer<QObject> vorlagen_welt_;
  QPointer<QObject> dolmetscher_app_;
  QPointer<QObject> dolmetscher_;
  QPointer<QObject> discord_bot_app_;
  QPointer<QObject> legal_gate_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QList<QQmlError> warnings_;
  std::optional<QList<QQmlError>> ladung_;  // the warnings of the running load of Main.qml
  bool vorhang_an_ = false;
  std::vector<std::function<void()>> vorhang_liste_;
  QPointer<QWindow> vorhang_ziel_;
  std::optional<win_chrome::Hwnd> vorhang_hwnd_;
  bool vorhang_eingeloest_ = false;
  win_chrome::Filter win_chrome_;
  QPointer<QQuickWindow> welcome_;
  // Last, so it goes first: its engine uses the bridge and the tools.
  std::unique_ptr<devtools::LiveNeuladen> live_;
};

}  // namespace quorvel::ui_qml
