#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

#include "overlays/pill/konstanten.h"
#include "overlays/pill/malsicht.h"

class QPainter;

// The progress bar under the body of every skin while a long dictation is
// recognised in sections: a dark carrier, a tinted track, a gradient fill
// with a travelling shimmer, and a one-line note below. It is tinted with
// the pure state colour, never the skin's, because its contrasts are tuned
// to exactly those tones. After the recognition it fills up to full and
// fades out instead of vanishing at the share it last showed.
namespace quorvel::ui::pill {

// The fade-in time in use: the configured one held to 0 .. the upper limit,
// the limit itself for a value that is no number. The controller reads the
// same value to know from when the bar counts as visible.
double einblende_dauer_s(double eingestellt = FORTSCHRITT_EINBLENDE_S);

struct FortschrittGeometrie {
  QRectF traeger;  // the carrier: the track grown by its margin
  QRectF spur;     // the track
};
// The one place the bar's position under the body `r` is computed; none for
// a body too small for a bar (under 24 x 16 px).
std::optional<FortschrittGeometrie> fortschritt_geometrie(const QRectF& r);

// Draws the bar of the current progress, or of the ending after it, under
// the body `r`; true when something was drawn. Unclipped: the bar lies
// outside the body.
bool _fortschritt(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& tint);

// How far the bar has faded in, 0..1 (smootherstep); a progress without a
// start stamp counts as fully visible.
double _fortschritt_einblende(const Malsicht& s);

// Carrier, track, fill, shimmer and note at fill share `anteil`, every alpha
// scaled by the fade-in share `ein`; always true.
bool _fortschritt_malen(QPainter& p, const Malsicht& s, const QRectF& traeger, const QRectF& spur,
                        const QColor& tint, double anteil, double ein);

// A light band running over the fill from its head back to its start, tied
// to the clock rather than the progress, so a fill that barely creeps still
// shows that work goes on. None with reduced motion or on a short fill.
void _fortschritt_schimmer(QPainter& p, const Malsicht& s, const QRectF& fuellung, const QColor& light,
                           double ein);

// The note line under the carrier, not shortened; nothing without a note.
void _fortschritt_ansage(QPainter& p, const Malsicht& s, const QRectF& traeger, double ein);

// Arms the ending from the current progress (none without one). Called when
// the state goes from "transcribing" to "done", before the progress is
// cleared.
void _ausklang_merken(const Malsicht& s);

struct AusklangStand {
  double anteil;
  double ein;
};
// The ending's fill and fade-in share for this moment; none unless armed and
// in "done". The first look after it has run its course clears it.
std::optional<AusklangStand> _ausklang_stand(const Malsicht& s);

// A smooth 0..1 phase since the last change of state (1.0 at once with
// reduced motion, or for a duration of no length).
double _premium_fortschritt(const Malsicht& s, double dauer = 0.62);

}  // namespace quorvel::ui::pill
