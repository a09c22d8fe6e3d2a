#include "ui/widgets/styles.h"

#include <string_view>

namespace quorvel::ui::styles {
namespace {

// Rule order matters: between rules of equal specificity Qt takes the later
// one. @name@ stands for a palette field or a font constant.
constexpr std::string_view VORLAGE = R"QSS(* { font-family: '@FONT_UI@', '@FONT_FALLBACK@'; font-size: 10pt; color: @text@ }
QWidget { background: @bg@ }
QLabel { background: transparent; color: @text_muted@ }
QLabel[role="title"] { color: @text@; font-size: 14pt; font-weight: 600 }
QLabel[role="body"] { color: @text@ }
QLabel[role="muted"] { color: @text_muted@ }
QLabel[role="faint"] { color: @text_faint@; font-size: 8.5pt }
QLabel[role="success"] { color: @success@; font-weight: 600 }
QLabel[role="danger"] { color: @danger@; font-weight: 600 }
QLabel[role="accent"] { color: @accent_text@; font-weight: 600 }

/* ---- Buttons ---- */
QPushButton { background: @surface3@; border: 1px solid @border_strong@; border-radius: 9px; padding: 8px 16px; color: @text@; font-weight: 600 }
QPushButton:hover { background: @surface2@; border-color: @text_faint@ }
QPushButton:pressed { background: @surface@ }
QPushButton:disabled { color: @text_faint@; background: @surface@; border-color: @border@ }
QPushButton#primary, QPushButton[variant="primary"] { background: @accent@; border: none; color: @on_accent@ }
QPushButton#primary:hover, QPushButton[variant="primary"]:hover { background: @accent_hover@ }
QPushButton#primary:pressed, QPushButton[variant="primary"]:pressed { background: @accent_active@ }
QPushButton[variant="soft"] { background: @accent_soft@; border: 1px solid transparent; color: @accent_text@ }
QPushButton[variant="soft"]:hover { border-color: @accent@ }
QPushButton[variant="ghost"], QPushButton#ghost { background: transparent; border: 1px solid @border_strong@; color: @text_muted@; border-radius: 17px; padding: 6px 16px }
QPushButton[variant="ghost"]:hover { color: @text@; border-color: @text_faint@ }
QPushButton#ghost:hover { border-color: @danger@; color: @danger@ }
QPushButton[variant="danger"] { background: transparent; border: 1px solid @border_strong@; color: @text_muted@; border-radius: 9px }
QPushButton[variant="danger"]:hover { border-color: @danger@; color: @danger@ }

/* ---- Eingaben ---- */
QComboBox, QLineEdit, QSpinBox, QPlainTextEdit, QTextEdit { background: @surface@; border: 1px solid @border_strong@; border-radius: 10px; padding: 9px 12px; color: @text@; selection-background-color: @accent@; min-height: 20px }
QComboBox:hover, QLineEdit:hover, QSpinBox:hover { border-color: @text_faint@ }
QComboBox:focus, QLineEdit:focus, QSpinBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: @accent@ }
QComboBox::drop-down { border: none; width: 22px }
QComboBox QAbstractItemView { background: @surface2@; border: 1px solid @border_strong@; border-radius: 8px; selection-background-color: @accent@; outline: none }
QCheckBox { spacing: 8px; background: transparent; color: @text@ }
QCheckBox::indicator { width: 18px; height: 18px; border-radius: 6px; border: 1px solid @border_strong@; background: @surface@ }
QCheckBox::indicator:checked { background: @accent@; border-color: @accent@ }
QLineEdit#searchBox { border-radius: 17px; padding: 6px 16px; background: @surface@; border: 1px solid @border@ }
QLineEdit#searchBox:focus { border-color: @accent@ }

/* ---- Gruppen / Listen / Tabellen ---- */
QGroupBox { border: 1px solid @border@; border-radius: 14px; margin-top: 20px; padding: 22px 18px 14px 18px; background: @surface2@; font-weight: 700 }
QGroupBox::title { subcontrol-origin: margin; left: 16px; padding: 2px 8px; color: @accent_text@; font-size: 8.5pt; font-weight: 800; letter-spacing: 1px }
QListWidget, QTableWidget { background: @surface@; border: 1px solid @border@; border-radius: 10px; outline: none }
QListWidget::item { padding: 8px 10px; border-radius: 6px }
QListWidget::item:selected { background: @surface3@; color: @text@ }
QListWidget::item:hover { background: @surface2@ }
QHeaderView::section { background: @surface2@; color: @text_muted@; border: none; padding: 8px; font-weight: 700 }
QTableWidget { gridline-color: @border@ }
QScrollBar:vertical { background: transparent; width: 10px; margin: 4px }
QScrollBar::handle:vertical { background: @border_strong@; border-radius: 5px; min-height: 28px }
QScrollBar::handle:vertical:hover { background: @text_faint@ }
QScrollBar::add-line, QScrollBar::sub-line { height: 0 }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 4px }
QScrollBar::handle:horizontal { background: @border_strong@; border-radius: 5px; min-width: 28px }
QToolTip { background: @surface2@; color: @text@; border: 1px solid @border_strong@; border-radius: 6px; padding: 5px }
QProgressBar { background: @surface@; border: 1px solid @border@; border-radius: 8px; text-align: center; color: @text_muted@; min-height: 14px }
QProgressBar::chunk { background: @accent@; border-radius: 7px }

/* ---- Shell: Header / Sidebar / Nav ---- */
#header { background: @surface@; border-bottom: 1px solid @border@ }
#appTitle { font-weight: 700; font-size: 12pt; color: @text@; background: transparent }
#verLabel { color: @text_faint@; font-size: 8.5pt; background: transparent; padding-top: 3px }
#sidebar { background: @surface@; border-right: 1px solid @border@ }
QPushButton#navItem { color: @text_muted@; background: transparent; border: 1px solid transparent; border-left: 3px solid transparent; border-radius: 9px; padding: 8px 12px 8px 11px; font-weight: 600; text-align: left }
QPushButton#navItem:hover { color: @text@; background: @surface2@ }
QPushButton#navItem:checked { color: @accent_text@; background: @accent_soft@; border-left: 3px solid @accent@ }
#hotkeyHint { color: @text_faint@; font-size: 8.5pt; background: transparent }
#statusPill { color: @success@; background: @surface2@; border: 1px solid @border@; border-radius: 13px; padding: 4px 12px; font-size: 9pt; font-weight: 600 }

/* ---- Karten ---- */
#card, QFrame[kind="card"] { background: @surface2@; border: 1px solid @border@; border-radius: 13px; border-top-color: @border_strong@ }
QFrame[kind="card"][hoverable="true"]:hover { border-color: @border_strong@; background: @surface3@ }
#statCard { background: @surface2@; border: 1px solid @border@; border-radius: 12px }
#statLabel { color: @text_faint@; font-size: 8pt; font-weight: 600; letter-spacing: 1px; background: transparent }
#statValue { color: @text@; font-family: '@FONT_NUM@', '@FONT_FALLBACK@'; font-size: 16pt; font-weight: 600; background: transparent }
#statValueSmall { color: @text@; font-size: 9pt; font-weight: 600; background: transparent }
#statDelta { color: @success@; font-size: 8.5pt; font-weight: 600; background: transparent }
#panelCard { background: @surface2@; border: 1px solid @border@; border-radius: 12px }
#panelTitle { color: @text@; font-size: 11pt; font-weight: 700; background: transparent }

/* ---- Verlauf ---- */
#histList { background: transparent; border: none }
#histList::item { background: @surface2@; border: 1px solid @border@; border-radius: 9px }
#histList::item:hover { background: @surface3@; border-color: @border_strong@ }
#histList::item:selected { background: @surface3@; border-color: @border_strong@ }
#histTime { color: @text_faint@; font-size: 8.5pt; background: transparent }
#histText { color: @text@; background: transparent }
QToolButton#histCopy, QToolButton[variant="icon"] { color: @text_faint@; font-size: 12pt; background: transparent; border: 1px solid transparent; border-radius: 8px }
QToolButton#histCopy:hover, QToolButton[variant="icon"]:hover { color: @text@; background: @surface3@; border-color: @border_strong@ }
QToolButton#histCopy:pressed, QToolButton[variant="icon"]:pressed { background: @surface@ }
#copyFeedback { color: @success@; font-weight: 600; background: transparent }

/* ---- Segmented Control ---- */
#segmented { background: @surface@; border: 1px solid @border@; border-radius: 10px }
QPushButton#segItem { background: transparent; border: none; border-radius: 8px; color: @text_muted@; padding: 6px 14px; font-weight: 600; font-size: 9pt }
QPushButton#segItem:hover { color: @text@ }
QPushButton#segItem:checked { background: @surface3@; color: @text@; border: 1px solid @border_strong@ }

/* ---- Badges / Keycaps / Toast ---- */
QLabel[badge="neutral"] { background: @surface3@; color: @text_muted@; border-radius: 8px; padding: 2px 10px; font-size: 8.5pt; font-weight: 600 }
QLabel[badge="accent"] { background: @accent_soft@; color: @accent_text@; border-radius: 8px; padding: 2px 10px; font-size: 8.5pt; font-weight: 600 }
QLabel[badge="success"] { background: rgba(74,222,128,0.14); color: @success@; border-radius: 8px; padding: 2px 10px; font-size: 8.5pt; font-weight: 600 }
QLabel[badge="warning"] { background: rgba(245,158,11,0.14); color: @warning@; border-radius: 8px; padding: 2px 10px; font-size: 8.5pt; font-weight: 600 }
QLabel[badge="danger"] { background: rgba(248,113,113,0.14); color: @danger@; border-radius: 8px; padding: 2px 10px; font-size: 8.5pt; font-weight: 600 }
QLabel#keycap { background: @surface3@; border: 1px solid @border_strong@; border-bottom: 2px solid @border_strong@; border-radius: 6px; padding: 2px 9px; color: @text@; font-size: 9pt; font-weight: 600 }
#toast { background: @surface3@; border: 1px solid @border_strong@; border-radius: 11px; color: @text@; padding: 10px 18px; font-weight: 600 }
#toast[kind="success"] { border-color: @success@ }
#toast[kind="danger"] { border-color: @danger@ }

/* ---- Banner (Dialoge) ---- */
QLabel#banner { border-radius: 9px; padding: 9px 12px; font-weight: 600; background: @surface3@ }
QLabel#banner[kind="info"] { color: @info@ }
QLabel#banner[kind="success"] { color: @success@ }
QLabel#banner[kind="warning"] { color: @warning@ }
QLabel#banner[kind="danger"] { color: @danger@ }

/* ---- Save-Bar ---- */
#saveBar { background: rgba(245,158,11,0.10); border-top: 1px solid @warning@ }

/* ---- Tabs (Alt-Bestand) ---- */
QTabWidget::pane { border: 1px solid @border@; border-radius: 12px; top: -1px; background: @surface2@ }
QTabBar::tab { background: transparent; color: @text_muted@; padding: 9px 20px; margin-right: 4px; border-top-left-radius: 9px; border-top-right-radius: 9px; font-weight: 600 }
QTabBar::tab:selected { color: @text@; background: @surface2@ }
QTabBar::tab:hover:!selected { color: @text@ }
)QSS";

std::string_view wert(const tokens::Palette& p, std::string_view name) {
  if (name == "FONT_UI") return tokens::FONT_UI;
  if (name == "FONT_NUM") return tokens::FONT_NUM;
  if (name == "FONT_FALLBACK") return tokens::FONT_FALLBACK;
  return tokens::feld(p, name);
}

}  // namespace

std::string build_qss(const tokens::Palette& p) {
  std::string out;
  out.reserve(VORLAGE.size() + 1024);
  size_t pos = 0;
  while (pos < VORLAGE.size()) {
    size_t auf = VORLAGE.find('@', pos);
    if (auf == std::string_view::npos) break;
    size_t zu = VORLAGE.find('@', auf + 1);
    out.append(VORLAGE.substr(pos, auf - pos));
    out.append(wert(p, VORLAGE.substr(auf + 1, zu - auf - 1)));
    pos = zu + 1;
  }
  out.append(VORLAGE.substr(pos));
  return out;
}

}  // namespace quorvel::ui::styles
