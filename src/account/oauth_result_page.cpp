#include "account/oauth_result_page.h"

namespace quorvel::oauth_result_page {

const std::string_view RESULT_HTML = R"QRVL(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>Quorvel, Anmeldung</title>
<style>
@font-face{font-family:"Geist";font-weight:400;font-display:swap;src:url("/font/geist-regular.ttf") format("truetype")}
@font-face{font-family:"Geist";font-weight:600;font-display:swap;src:url("/font/geist-semibold.ttf") format("truetype")}
*{box-sizing:border-box}
html,body{margin:0;height:100%;overflow:hidden}
body{background:#07080d;color:#edf0f5;font-family:"Geist","Segoe UI Variable Text","Segoe UI",sans-serif;display:flex;align-items:center;justify-content:center}
.ambient{position:fixed;inset:0;pointer-events:none;z-index:0}
.signal-field{position:absolute;left:50%;top:50%;border:1px solid rgba(129,156,255,.05);border-radius:50%;transform:translate(-50%,-50%)}
.signal-field.r1{width:560px;height:300px;border-color:rgba(129,156,255,.07);animation:turn 18s ease-in-out infinite}
.signal-field.r2{width:760px;height:420px;border-color:rgba(92,121,255,.05);animation:turn 24s ease-in-out infinite}
.signal-field.r3{width:980px;height:560px;border-color:rgba(129,156,255,.035);animation:turn 29s ease-in-out infinite}
.ambient-icon{position:absolute;width:30px;height:30px;fill:none;stroke-width:1.4;stroke-linecap:round;stroke-linejoin:round;animation:drift 9.6s ease-in-out infinite}
.ambient-icon.blue{stroke:rgba(129,156,255,.14)}
.ambient-icon.green{stroke:rgba(73,214,140,.13)}
.i1{left:8%;top:14%;animation-duration:8.4s}.i2{right:9%;top:18%;animation-duration:10.2s;animation-delay:-2s}
.i3{left:12%;bottom:16%;animation-duration:9.1s;animation-delay:-4s}.i4{right:13%;bottom:13%;animation-duration:11.4s;animation-delay:-1s}
.i5{left:4%;top:48%;animation-duration:10.8s;animation-delay:-6s}.i6{right:5%;top:52%;animation-duration:9.7s;animation-delay:-3s}
.i7{left:46%;top:7%;animation-duration:8.9s;animation-delay:-5s}
main.success{position:relative;z-index:1;width:100%;max-width:720px;padding:0 16px;text-align:center}
.film{display:block;position:relative;width:360px;height:210px;margin:0 auto 18px;background:none;border:0;padding:0;cursor:pointer;border-radius:18px}
.film[hidden]{display:none}
.film:focus-visible{outline:1px solid #b8c6ff;outline-offset:-4px}
.actor{position:absolute;bottom:34px;width:64px;height:64px;opacity:0;transform-origin:50% 100%}
.actor.a1{left:76px}.actor.a2{left:141px;width:78px;height:78px;z-index:2}.actor.a3{left:220px}
.actor svg{width:100%;height:100%;display:block}
.eye{animation:blink 7.4s infinite}
.a2 .eye{animation-delay:2.1s}.a3 .eye{animation-delay:4.3s}
.check{position:absolute;left:155px;top:6px;width:50px;height:50px}
.check path{fill:none;stroke:#49d68c;stroke-width:4;stroke-linecap:round;stroke-linejoin:round;stroke-dasharray:60;stroke-dashoffset:60}
.confetti{position:absolute;left:178px;top:96px;width:4px;height:10px;border-radius:1px;opacity:0}
.film.play .actor{animation:enter 760ms cubic-bezier(.16,1,.3,1) forwards}
.film.play .a2{animation-delay:70ms}.film.play .a3{animation-delay:140ms}
.film.play .check path{animation:draw 560ms 250ms cubic-bezier(.16,1,.3,1) forwards}
.film.play .confetti{animation:fly 920ms cubic-bezier(.16,1,.3,1) forwards}
body[data-state="success"] .film.play .actor{animation:enter 760ms cubic-bezier(.16,1,.3,1) forwards,hop 4.8s .4s ease-in-out infinite}
body[data-state="success"] .film.play .a1{animation-delay:0ms,.4s}
body[data-state="success"] .film.play .a2{animation-delay:70ms,.8s}
body[data-state="success"] .film.play .a3{animation-delay:140ms,1.2s}
.state-panel{display:none}
body[data-state="pending"] .p-pending,body[data-state="success"] .p-success,body[data-state="continue"] .p-continue,body[data-state="error"] .p-error{display:block}
h1{font-weight:600;font-size:clamp(26px,3.1vw,32px);line-height:1.15;letter-spacing:-.038em;margin:0}
p{color:#9aa1ac;font-size:15px;line-height:1.55;max-width:520px;margin:13px auto 0}
.dots{display:flex;gap:8px;justify-content:center;margin-bottom:22px}
.dots span{width:7px;height:7px;border-radius:50%;background:#5c79ff;animation:bob 1.2s ease-in-out infinite}
.dots span:nth-child(2){animation-delay:120ms}.dots span:nth-child(3){animation-delay:240ms}
@keyframes enter{0%{opacity:0;transform:scale(1.2,.2)}60%{opacity:1;transform:scale(.94,1.08) translateY(-6px)}100%{opacity:1;transform:none}}
@keyframes hop{0%,70%,100%{transform:none}78%{transform:translateY(-16px) rotate(-3deg)}86%{transform:scale(1.08,.9)}}
@keyframes draw{to{stroke-dashoffset:0}}
@keyframes fly{0%{opacity:1;transform:translate(0,0) rotate(0)}100%{opacity:0;transform:translate(var(--x),var(--y)) rotate(var(--r))}}
@keyframes blink{0%,96%,100%{transform:scaleY(1)}98%{transform:scaleY(.1)}}
@keyframes bob{0%,100%{transform:none;background:#5c79ff}50%{transform:translateY(-5px);background:#819cff}}
@keyframes turn{0%,100%{transform:translate(-50%,-50%) rotate(0)}50%{transform:translate(-50%,-50%) rotate(4deg)}}
@keyframes drift{0%,100%{transform:none}50%{transform:translate(12px,-17px) rotate(5deg)}75%{transform:translate(-10px,-8px) rotate(-3deg)}}
@media (max-width:520px){main.success{padding:0 12px}.film{transform:scale(.9)}h1{font-size:27px}p{font-size:14px;line-height:1.5;max-width:340px}.i5,.i6{display:none}.i1{left:3%}.i2{right:3%}.i3{left:4%}.i4{right:4%}}
@media (max-height:600px){.film{transform:scale(.82);margin:-18px auto 0}p{margin-top:10px}}
@media (prefers-reduced-motion:reduce){*,*::before,*::after{animation:none!important;transition:none!important}.film .actor{opacity:1;transform:none}.film .check path{stroke-dashoffset:0}.film .confetti{display:none}}
</style>
</head>
<body data-state="pending">
<div class="ambient" aria-hidden="true">
<div class="signal-field r1"></div><div class="signal-field r2"></div><div class="signal-field r3"></div>
<svg class="ambient-icon blue i1" viewBox="0 0 30 30"><path d="M3 15h3l3-7 4 14 4-10 3 5h7"/></svg>
<svg class="ambient-icon blue i2" viewBox="0 0 30 30"><path d="M15 6v18M11 6h8M11 24h8"/></svg>
<svg class="ambient-icon green i3" viewBox="0 0 30 30"><circle cx="10" cy="15" r="5"/><path d="M15 15h11M22 15v4M26 15v3"/></svg>
<svg class="ambient-icon blue i4" viewBox="0 0 30 30"><circle cx="9" cy="12" r="4"/><path d="M13 12h12M21 12v4"/><path d="M5 22h20"/></svg>
<svg class="ambient-icon blue i5" viewBox="0 0 30 30"><rect x="8" y="13" width="14" height="11" rx="2"/><path d="M11 13v-3a4 4 0 0 1 8 0v3"/></svg>
<svg class="ambient-icon blue i6" viewBox="0 0 30 30"><path d="M6 9h18M6 15h18M6 21h11"/></svg>
<svg class="ambient-icon green i7" viewBox="0 0 30 30"><path d="M15 3l10 6v12l-10 6-10-6V9z"/><path d="M10.5 15l3 3 6-6"/></svg>
<svg class="ambient-icon blue i1" style="left:80%;top:80%" viewBox="0 0 30 30"><rect x="11" y="4" width="8" height="14" rx="4"/><path d="M7 14a8 8 0 0 0 16 0M15 22v4"/></svg>
</div>
<main class="success" aria-live="polite">
<button class="film" type="button" hidden aria-label="Jubelanimation erneut abspielen">
<svg class="check" viewBox="0 0 50 50" aria-hidden="true"><path d="M13 26l8 8 16-17"/></svg>
<span class="actor a1" aria-hidden="true"><svg viewBox="0 0 64 64"><defs><linearGradient id="g1" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#9db2ff"/><stop offset="1" stop-color="#5c79ff"/></linearGradient></defs><path d="M14 14a18 18 0 0 1 36 0" fill="none" stroke="#c6cdda" stroke-width="3" stroke-linecap="round"/><rect x="9" y="22" width="6" height="12" rx="3" fill="#c6cdda"/><rect x="49" y="22" width="6" height="12" rx="3" fill="#c6cdda"/><rect x="14" y="14" width="36" height="46" rx="18" fill="url(#g1)"/><g class="eye"><circle cx="26" cy="32" r="3.4" fill="#06131a"/><circle cx="38" cy="32" r="3.4" fill="#06131a"/><circle cx="27" cy="31" r="1" fill="#fff"/><circle cx="39" cy="31" r="1" fill="#fff"/></g><circle cx="21" cy="39" r="2.6" fill="#ff9fc6" opacity=".35"/><circle cx="43" cy="39" r="2.6" fill="#ff9fc6" opacity=".35"/><path d="M28 41q4 3 8 0" fill="none" stroke="#06131a" stroke-width="1.8" stroke-linecap="round"/></svg></span>
<span class="actor a2" aria-hidden="true"><svg viewBox="0 0 64 64"><defs><linearGradient id="g2" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#819cff"/><stop offset="1" stop-color="#3f5ee8"/></linearGradient></defs><path d="M14 14a18 18 0 0 1 36 0" fill="none" stroke="#c6cdda" stroke-width="3" stroke-linecap="round"/><rect x="9" y="22" width="6" height="12" rx="3" fill="#c6cdda"/><rect x="49" y="22" width="6" height="12" rx="3" fill="#c6cdda"/><rect x="14" y="14" width="36" height="46" rx="18" fill="url(#g2)"/><g class="eye"><circle cx="26" cy="32" r="3.4" fill="#06131a"/><circle cx="38" cy="32" r="3.4" fill="#06131a"/><circle cx="27" cy="31" r="1" fill="#fff"/><circle cx="39" cy="31" r="1" fill="#fff"/></g><circle cx="21" cy="39" r="2.6" fill="#ff9fc6" opacity=".35"/><circle cx="43" cy="39" r="2.6" fill="#ff9fc6" opacity=".35"/><path d="M28 41q4 3 8 0" fill="none" stroke="#06131a" stroke-width="1.8" stroke-linecap="round"/></svg></span>
<span class="actor a3" aria-hidden="true"><svg viewBox="0 0 64 64"><defs><linearGradient id="g3" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#a9b9ff"/><stop offset="1" stop-color="#6f86f5"/></linearGradient></defs><path d="M14 14a18 18 0 0 1 36 0" fill="none" stroke="#c6cdda" stroke-width="3" stroke-linecap="round"/><rect x="9" y="22" width="6" height="12" rx="3" fill="#c6cdda"/><rect x="49" y="22" width="6" height="12" rx="3" fill="#c6cdda"/><rect x="14" y="14" width="36" height="46" rx="18" fill="url(#g3)"/><g class="eye"><circle cx="26" cy="32" r="3.4" fill="#06131a"/><circle cx="38" cy="32" r="3.4" fill="#06131a"/><circle cx="27" cy="31" r="1" fill="#fff"/><circle cx="39" cy="31" r="1" fill="#fff"/></g><circle cx="21" cy="39" r="2.6" fill="#ff9fc6" opacity=".35"/><circle cx="43" cy="39" r="2.6" fill="#ff9fc6" opacity=".35"/><path d="M28 41q4 3 8 0" fill="none" stroke="#06131a" stroke-width="1.8" stroke-linecap="round"/></svg></span>
<i class="confetti" style="--x:-155px;--y:-60px;--r:-200deg;background:#49d68c;animation-delay:180ms"></i>
<i class="confetti" style="--x:-120px;--y:-110px;--r:160deg;background:#819cff;animation-delay:220ms"></i>
<i class="confetti" style="--x:-70px;--y:-116px;--r:-120deg;background:#5c79ff;animation-delay:260ms"></i>
<i class="confetti" style="--x:-20px;--y:-100px;--r:90deg;background:#49d68c;animation-delay:300ms"></i>
<i class="confetti" style="--x:30px;--y:-112px;--r:-90deg;background:#819cff;animation-delay:340ms"></i>
<i class="confetti" style="--x:80px;--y:-105px;--r:140deg;background:#49d68c;animation-delay:390ms"></i>
<i class="confetti" style="--x:125px;--y:-80px;--r:-160deg;background:#5c79ff;animation-delay:200ms"></i>
<i class="confetti" style="--x:155px;--y:-30px;--r:210deg;background:#819cff;animation-delay:240ms"></i>
<i class="confetti" style="--x:-140px;--y:10px;--r:120deg;background:#5c79ff;animation-delay:280ms"></i>
<i class="confetti" style="--x:140px;--y:20px;--r:-130deg;background:#49d68c;animation-delay:320ms"></i>
</button>
<section class="state-panel p-pending"><div class="dots" aria-hidden="true"><span></span><span></span><span></span></div><h1>Anmeldung wird abgeschlossen</h1><p>Quorvel prüft sichere Verbindung.</p></section>
<section class="state-panel p-success"><h1>Anmeldung erfolgreich</h1><p>Du kannst dieses Fenster schließen und zu Quorvel zurückkehren.</p></section>
<section class="state-panel p-continue"><h1>Fast geschafft</h1><p>Bitte schließe Anmeldung in Quorvel ab.</p></section>
<section class="state-panel p-error"><h1>Anmeldung nicht abgeschlossen</h1><p>Kehre zu Quorvel zurück und versuche es erneut.</p></section>
</main>
<script>
(function () {
  var settled = false;
  var film = document.querySelector(".film");
  function play() {
    film.classList.remove("play");
    void film.offsetWidth;
    film.classList.add("play");
  }
  film.addEventListener("click", play);
  function settle(status) {
    if (settled || (status !== "success" && status !== "continue" && status !== "error")) return;
    settled = true;
    document.body.setAttribute("data-state", status);
    if (status === "success") {
      film.hidden = false;
      play();
    }
  }
  function poll() {
    fetch("/result", {cache: "no-store"})
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (d) { if (d && typeof d === "object") settle(d.status); })
      .catch(function () {})
      .then(function () { if (!settled) setTimeout(poll, 250); });
  }
  poll();
})();
</script>
</body>
</html>
)QRVL";

}  // namespace quorvel::oauth_result_page
