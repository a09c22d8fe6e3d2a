import QtQuick
import QtQuick.Window
import QtQuick.Shapes

// The light ring of the start page: the ground image (ground colour, halo,
// glass body, inner glow), the two lights' soft glow turned per frame and
// added as light, and the sharp line on top, drawn as a shape so that it
// stays sharp at every scale. The images come from the image source
// "lichtkreis"; without it (LichtKreisBilder not set) only the glass and the
// lines are drawn.
Item {
    id: kreis

    // The ring's radius in points, the page's ground colour, the animation
    // clock in ms and the finished amount (0 running, 1 finished).
    property real radius: 54
    property color grund: "#07080d"
    property real zeitMs: 0
    property real fertig: 0
    // While true, the clock advances on its own.
    property bool laeuft: false

    readonly property bool bilderDa: typeof LichtKreisBilder !== "undefined" && LichtKreisBilder === true
    readonly property real dpr: kreis.Screen.devicePixelRatio > 0 ? kreis.Screen.devicePixelRatio : 1
    readonly property real daza: 2.4

    implicitWidth: 2 * (radius + 110)
    implicitHeight: implicitWidth

    // The image edges in device pixels, as the image source computes them.
    function hofPx(r, d) { return 2 * Math.ceil((r + 110) * d - 1e-9) }
    function kastenPx(r, d) { return 2 * Math.ceil((r + 46) * d - 1e-9) }
    // The lights' rotations, radians clockwise.
    function dreh1(t) { return t / 1000 + 0.5 * Math.sin(t / 1500) }
    function dreh2(t) { return Math.PI - t / 1250 }

    function hex2(x) {
        var s = Math.round(Math.max(0, Math.min(1, x)) * 255).toString(16)
        return s.length < 2 ? "0" + s : s
    }
    function adresse(art, d) {
        return "image://lichtkreis/" + art + "/" + kreis.radius + "/" + d + "/"
                + hex2(kreis.grund.r) + hex2(kreis.grund.g) + hex2(kreis.grund.b)
    }

    // The bells of the two lights: places, running opacities, the colours
    // of the outer and the middle support points, the finished opacity.
    readonly property var orte: [0.0, 0.28, 0.41, 0.5, 0.59, 0.72, 1.0]
    readonly property var decks: [0.0, 0.0, 0.9, 1.0, 0.9, 0.0, 0.0]
    readonly property var lichter: [
        { f1: [129, 156, 255], f2: [92, 208, 255], ziel: 0.85 },
        { f1: [123, 108, 255], f2: [123, 108, 255], ziel: 0.0 }
    ]
    // Colour times opacity (0..255) of one light at a place.
    function lichtFarbe(lage, ort, f) {
        var l = lichter[lage]
        var j = 0
        while (j < 5 && orte[j + 1] <= ort) j++
        var t = (ort - orte[j]) / (orte[j + 1] - orte[j])
        var aus = [0, 0, 0]
        var deck = 0
        var werte = []
        for (var i = 0; i < 7; i++) {
            var c = i === 3 ? l.f2 : l.f1
            var hell = [129, 156, 255]
            werte.push([c[0] + (hell[0] - c[0]) * 0.6 * f, c[1] + (hell[1] - c[1]) * 0.6 * f,
                        c[2] + (hell[2] - c[2]) * 0.6 * f, decks[i] + (l.ziel - decks[i]) * f])
        }
        deck = werte[j][3] + (werte[j + 1][3] - werte[j][3]) * t
        for (var k = 0; k < 3; k++) aus[k] = (werte[j][k] + (werte[j + 1][k] - werte[j][k]) * t) * deck
        return aus
    }
    // The sharp line's colour at a screen angle (clockwise from the right):
    // the base line and both lights, added and saturated.
    function linienFarbe(phi) {
        var f = Math.max(0, Math.min(1, kreis.fertig))
        var staerke = 0.3 + (0.15 - 0.3) * f
        var basis = [27 + (129 - 27) * f, 77 + (156 - 77) * f, 255]
        var summe = [basis[0] * staerke, basis[1] * staerke, basis[2] * staerke]
        var drehungen = [dreh1(kreis.zeitMs), dreh2(kreis.zeitMs)]
        for (var lage = 0; lage < 2; lage++) {
            var u = (phi - drehungen[lage]) / (2 * Math.PI)
            u = u - Math.floor(u)
            var c = lichtFarbe(lage, u, f)
            for (var k = 0; k < 3; k++) summe[k] += c[k]
        }
        return Qt.rgba(Math.min(255, summe[0]) / 255, Math.min(255, summe[1]) / 255,
                       Math.min(255, summe[2]) / 255, 1)
    }
    // A gradient stop at position s lies counter-clockwise of the right by
    // s turns, which is the clockwise angle 2 pi (1 - s).
    function stopFarbe(s) { return linienFarbe(2 * Math.PI * (1 - s)) }

    // The own clock: while running, the time since the last start is
    // added to the clock value it started from.
    Timer {
        id: uhr
        property real basisMs: 0
        property real startMs: 0
        interval: 16
        repeat: true
        running: kreis.laeuft && kreis.visible
        onRunningChanged: if (running) { basisMs = kreis.zeitMs; startMs = Date.now() }
        onTriggered: kreis.zeitMs = basisMs + (Date.now() - startMs)
    }

    // Ground image at the screen's ratio.
    Image {
        id: boden
        objectName: "lichtkreisBoden"
        visible: kreis.bilderDa
        anchors.centerIn: parent
        width: kreis.hofPx(kreis.radius, kreis.dpr) / kreis.dpr
        height: width
        asynchronous: true
        cache: false
        smooth: true
        source: kreis.bilderDa ? kreis.adresse("grund", kreis.dpr) : ""
    }

    // Without the image source: the glass body alone.
    Rectangle {
        visible: !kreis.bilderDa
        anchors.centerIn: parent
        width: 2 * kreis.radius
        height: width
        radius: width / 2
        color: Qt.rgba(5 / 255, 8 / 255, 22 / 255, 1)
    }

    // The soft light: the glow images at ratio 0.5, turned and added.
    Canvas {
        id: schein
        objectName: "lichtkreisSchein"
        visible: kreis.bilderDa
        anchors.centerIn: parent
        width: kreis.kastenPx(kreis.radius, 1)
        height: width
        renderTarget: Canvas.Image
        readonly property string bild1: kreis.bilderDa ? kreis.adresse("schein1", 0.5) : ""
        readonly property string bild2: kreis.bilderDa ? kreis.adresse("schein2", 0.5) : ""
        readonly property string bild3: kreis.bilderDa ? kreis.adresse("schluss", 0.5) : ""
        readonly property real zeit: kreis.zeitMs
        onBild1Changed: if (bild1 !== "") loadImage(bild1)
        onBild2Changed: if (bild2 !== "") loadImage(bild2)
        onBild3Changed: if (bild3 !== "") loadImage(bild3)
        Component.onCompleted: {
            if (bild1 !== "") loadImage(bild1)
            if (bild2 !== "") loadImage(bild2)
            if (bild3 !== "") loadImage(bild3)
        }
        onImageLoaded: requestPaint()
        onZeitChanged: requestPaint()

        function zeichne(ctx, bild, dreh, deckung) {
            if (deckung <= 0 || !isImageLoaded(bild)) return
            ctx.save()
            ctx.globalAlpha = deckung
            ctx.translate(width / 2, height / 2)
            ctx.rotate(dreh)
            ctx.drawImage(bild, -width / 2, -height / 2, width, height)
            ctx.restore()
        }
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.clearRect(0, 0, width, height)
            if (!kreis.bilderDa) return
            ctx.globalCompositeOperation = "lighter"
            var f = Math.max(0, Math.min(1, kreis.fertig))
            var d1 = kreis.dreh1(kreis.zeitMs)
            zeichne(ctx, bild1, d1, 1 - f)
            zeichne(ctx, bild3, d1, f)
            zeichne(ctx, bild2, kreis.dreh2(kreis.zeitMs), 1 - f)
        }
    }

    // The sharp line: a ring of width daza on the centre line, filled with
    // the colour along the angle.
    Shape {
        id: linie
        anchors.centerIn: parent
        width: 2 * (kreis.radius + kreis.daza)
        height: width
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillRule: ShapePath.OddEvenFill
            fillGradient: ConicalGradient {
                centerX: linie.width / 2
                centerY: linie.height / 2
                angle: 0
                GradientStop { position: 0 / 24; color: kreis.stopFarbe(0 / 24) }
                GradientStop { position: 1 / 24; color: kreis.stopFarbe(1 / 24) }
                GradientStop { position: 2 / 24; color: kreis.stopFarbe(2 / 24) }
                GradientStop { position: 3 / 24; color: kreis.stopFarbe(3 / 24) }
                GradientStop { position: 4 / 24; color: kreis.stopFarbe(4 / 24) }
                GradientStop { position: 5 / 24; color: kreis.stopFarbe(5 / 24) }
                GradientStop { position: 6 / 24; color: kreis.stopFarbe(6 / 24) }
                GradientStop { position: 7 / 24; color: kreis.stopFarbe(7 / 24) }
                GradientStop { position: 8 / 24; color: kreis.stopFarbe(8 / 24) }
                GradientStop { position: 9 / 24; color: kreis.stopFarbe(9 / 24) }
                GradientStop { position: 10 / 24; color: kreis.stopFarbe(10 / 24) }
                GradientStop { position: 11 / 24; color: kreis.stopFarbe(11 / 24) }
                GradientStop { position: 12 / 24; color: kreis.stopFarbe(12 / 24) }
                GradientStop { position: 13 / 24; color: kreis.stopFarbe(13 / 24) }
                GradientStop { position: 14 / 24; color: kreis.stopFarbe(14 / 24) }
                GradientStop { position: 15 / 24; color: kreis.stopFarbe(15 / 24) }
                GradientStop { position: 16 / 24; color: kreis.stopFarbe(16 / 24) }
                GradientStop { position: 17 / 24; color: kreis.stopFarbe(17 / 24) }
                GradientStop { position: 18 / 24; color: kreis.stopFarbe(18 / 24) }
                GradientStop { position: 19 / 24; color: kreis.stopFarbe(19 / 24) }
                GradientStop { position: 20 / 24; color: kreis.stopFarbe(20 / 24) }
                GradientStop { position: 21 / 24; color: kreis.stopFarbe(21 / 24) }
                GradientStop { position: 22 / 24; color: kreis.stopFarbe(22 / 24) }
                GradientStop { position: 23 / 24; color: kreis.stopFarbe(23 / 24) }
                GradientStop { position: 1; color: kreis.stopFarbe(1) }
            }
            PathAngleArc {
                centerX: linie.width / 2
                centerY: linie.height / 2
                radiusX: kreis.radius + kreis.daza / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
            PathMove { x: linie.width / 2 + kreis.radius - kreis.daza / 2; y: linie.height / 2 }
            PathAngleArc {
                centerX: linie.width / 2
                centerY: linie.height / 2
                radiusX: kreis.radius - kreis.daza / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
}
