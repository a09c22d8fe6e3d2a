#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/einstellungen.h"
#include "update/aktualisierer.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The window in front of a version the signed notice blocks ("shattered") or
// sends to a mandatory update ("forced"): one way forward, an update inside
// the program started by the user's click, and after a failure the download
// page as the emergency exit. Closing it leaves the lock in force.
namespace quorvel::sperrfenster {

inline constexpr const char* STUFE_GESPERRT = "shattered";
inline constexpr const char* STUFE_PFLICHT = "forced";

inline constexpr const char* Z_BEREIT = "bereit";
inline constexpr const char* Z_SUCHEN = "suchen";
inline constexpr const char* Z_LADEN = "laden";
inline constexpr const char* Z_EINSPIELEN = "einspielen";
inline constexpr const char* Z_NEUSTART = "neustart";

inline constexpr const char* _ICON_GELB = "#F5A623";

using Uebersetze = std::function<std::string(const std::string& key, const std::string& app)>;

class SperrFenster : public QDialog {
  Q_OBJECT

 public:
  // Every text is resolved here, so a failing translation fails the
  // construction inside the caller's guard. `updater` may be none: the
  // first click builds one of its own.
  SperrFenster(std::string stufe = STUFE_GESPERRT, std::string url = {}, config::Einstellungen* cfg = nullptr,
               update::Aktualisierer* updater = nullptr, Uebersetze uebersetze = {}, std::string app_name = "Quorvel",
               std::function<void()> beenden = {}, QWidget* parent = nullptr);
  ~SperrFenster() override;

  std::string stufe;
  std::string url;
  bool uebergeben = false;
  std::string letzter_fehler;
  std::string zustand = Z_BEREIT;

  void _klick_update();
  void _klick_web();
  const std::map<std::string, std::string>& texte() const { return texte_; }

  // Builds the updater of a window that was handed none (default: one
  // without installer framework). Tests hand in their own.
  static void setze_updater_bau(std::function<std::unique_ptr<update::Aktualisierer>(config::Einstellungen*)> bau);
  // Opens an address in the browser (default: the desktop's handler).
  static void setze_browser(std::function<void(const std::string& url)> oeffnen);

 Q_SIGNALS:
  void _sig_zustand(const QString& zustand);
  void _sig_fortschritt(int prozent);
  void _sig_fehler(const QString& art);
  void _sig_fertig();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Bote;
  void _setze_zustand(const QString& zustand);
  void _setze_fortschritt(int pct);
  void _setze_fehler(const QString& art);
  void _uebergabe_geglueckt();
  void _auffrischen();
  update::Aktualisierer* _hole_updater();

  config::Einstellungen* cfg_;
  update::Aktualisierer* upd_;
  std::unique_ptr<update::Aktualisierer> eigener_upd_;
  std::function<void()> beenden_;
  bool laeuft_ = false;
  std::map<std::string, std::string> texte_;
  std::shared_ptr<Bote> bote_;

  QLabel* lb_icon_;
  QLabel* lb_titel_;
  QLabel* lb_satz_;
  QProgressBar* balken_;
  QPushButton* btn_update_;
  QPushButton* btn_web_;
  QPushButton* btn_close_;
};

}  // namespace quorvel::sperrfenster
