import QtQuick

// The settings area "Verbrauch": what this program costs the machine now,
// its history as a curve with key figures, and the latest dictations with
// the reason of every slow one. Everything comes from the bridge
// "Verbrauch"; a value that was not measured shows as "-".
Item {
    id: seite

    readonly property bool da: typeof Verbrauch !== "undefined" && Verbrauch !== null
    property var stand: da ? Verbrauch.jetzt : ({})
    property var kurve: ({})
    property var liste: []
    readonly property var groessen: ["ram", "reserviert", "cpu", "gpu", "vram", "warte"]
    readonly property var zeitraeume: ["1m", "10m", "1h", "tag", "woche", "monat", "gesamt"]
    readonly property var namen: ({ ram: "Arbeitsspeicher", reserviert: "Reserviert", cpu: "Prozessor",
                                    gpu: "Grafikkarte", vram: "Grafikspeicher", warte: "Wartezeit" })
    readonly property var einheiten: ({ ram: "MB", reserviert: "MB", cpu: "%", gpu: "%", vram: "MB", warte: "s" })
    readonly property var gruende: ({ kalt: "Kaltstart", neu: "Neuversuch", lang: "lange Aufnahme", cpu: "auf dem Prozessor" })
    readonly property var farben: ({ gruen: "#2e7d32", gelb: "#f9a825", rot: "#c62828" })

    function feld(objekt, name) {
        return objekt && objekt[name] !== undefined ? objekt[name] : null
    }
    function zahl(wert, groesse) {
        if (wert === null || wert === undefined)
            return "-"
        var stellen = (groesse === "cpu" || groesse === "gpu" || groesse === "warte") ? 1 : 0
        return Number(wert).toFixed(stellen) + " " + einheiten[groesse]
    }
    function farbe(stufe) {
        return stufe && farben[stufe] ? farben[stufe] : "#9e9e9e"
    }
    function auffrischen() {
        if (!da)
            return
        stand = Verbrauch.jetzt
        kurve = Verbrauch.verlauf(Verbrauch.groesse, Verbrauch.zeitraum)
        liste = Verbrauch.diktate(20)
    }

    onVisibleChanged: if (da) Verbrauch.setSichtbar(visible)
    Component.onCompleted: {
        if (da) {
            Verbrauch.setSichtbar(visible)
            auffrischen()
        }
    }
    Component.onDestruction: if (da) Verbrauch.setSichtbar(false)

    Connections {
        target: seite.da ? Verbrauch : null
        function onGeaendert() { seite.auffrischen() }
        function onWahlGeaendert() { seite.auffrischen() }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text {
            text: "Verbrauch"
            font.pixelSize: 20
            font.bold: true
        }

        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: seite.groessen
                delegate: Rectangle {
                    required property string modelData
                    width: 150
                    height: 56
                    radius: 6
                    border.width: seite.da && Verbrauch.groesse === modelData ? 2 : 1
                    border.color: seite.farbe(seite.feld(seite.feld(seite.stand, "ampel"), modelData))
                    Column {
                        anchors.centerIn: parent
                        Text { text: seite.namen[modelData]; font.pixelSize: 11 }
                        Text {
                            text: seite.zahl(seite.feld(seite.feld(seite.stand, "werte"), modelData), modelData)
                            font.pixelSize: 16
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (seite.da) Verbrauch.groesse = modelData
                    }
                }
            }
        }

        Row {
            spacing: 6
            Repeater {
                model: seite.zeitraeume
                delegate: Rectangle {
                    required property string modelData
                    width: 56
                    height: 24
                    radius: 4
                    color: seite.da && Verbrauch.zeitraum === modelData ? "#e0e0e0" : "transparent"
                    border.width: 1
                    border.color: "#bdbdbd"
                    Text { anchors.centerIn: parent; text: modelData }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (seite.da) Verbrauch.zeitraum = modelData
                    }
                }
            }
        }

        Canvas {
            id: leinwand
            width: parent.width
            height: 140
            property var punkte: seite.feld(seite.kurve, "punkte") || []
            onPunkteChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                var n = punkte.length
                if (n === 0)
                    return
                var hoechst = 0
                for (var i = 0; i < n; ++i)
                    if (punkte[i].v !== null && punkte[i].v > hoechst)
                        hoechst = punkte[i].v
                if (hoechst <= 0)
                    hoechst = 1
                ctx.strokeStyle = "#1565c0"
                ctx.lineWidth = 2
                ctx.beginPath()
                var offen = false
                for (var k = 0; k < n; ++k) {
                    var v = punkte[k].v
                    if (v === null) { offen = false; continue }
                    var x = k * width / Math.max(1, n - 1)
                    var y = height - v / hoechst * (height - 4)
                    if (offen) ctx.lineTo(x, y); else ctx.moveTo(x, y)
                    offen = true
                }
                ctx.stroke()
            }
        }

        Text {
            readonly property var k: seite.feld(seite.kurve, "kennzahlen") || ({})
            readonly property string g: seite.feld(seite.kurve, "groesse") || "ram"
            text: seite.feld(seite.kurve, "hatDaten")
                  ? "Mittel " + seite.zahl(seite.feld(k, "mittel"), g) + "   Spitze " + seite.zahl(seite.feld(k, "spitze"), g)
                    + "   Diktate " + (seite.feld(k, "diktate") || 0)
                  : "Noch keine Werte für diesen Zeitraum"
        }

        Text {
            text: "Letzte Diktate"
            font.bold: true
        }
        Repeater {
            model: seite.liste
            delegate: Row {
                required property var modelData
                spacing: 8
                Rectangle {
                    width: 10
                    height: 10
                    radius: 5
                    anchors.verticalCenter: parent.verticalCenter
                    color: seite.farbe(modelData.ampel)
                }
                Text {
                    text: new Date(modelData.t * 1000).toLocaleString(Qt.locale(), Locale.ShortFormat)
                          + "   " + seite.zahl(modelData.warte, "warte")
                          + (modelData.grund ? "   " + (seite.gruende[modelData.grund] || modelData.grund) : "")
                }
            }
        }
    }
}
