import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "../liste.mjs" as Liste

// The start page's load tile: what the processor and the graphics card do
// while the user dictates, with a short history, the memory used, how long
// the current recognition or model load has been going, and the one reason
// a dictation takes long. The bridge measures only while the tile is on a
// shown window; a figure it could not measure is shown as not measured,
// never as 0.
Rectangle {
    id: kachel
    objectName: "auslastungKachel"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.setAuslastungAktiv === "function"
    readonly property var stand: da && Backend.auslastung ? Backend.auslastung : ({})
    readonly property var mess: stand.mess ? stand.mess : ({})
    property var wahl: da ? Backend.auslastungGeraeteWahl() : []
    property bool ausgefahren: da ? Backend.auslastungAusgefahren() === true : false
    // No stored choice: both devices.
    readonly property var geraete: Liste.liste(wahl).length > 0 ? Liste.liste(wahl) : ["cpu", "gpu"]
    readonly property bool aktiv: visible && Window.window !== null && Window.window.visible

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function zahl(wert) { return typeof wert === "number" && isFinite(wert) }
    function prozent(wert) { return zahl(wert) ? Math.round(wert) + " %" : t("load.missing") }
    function gb(wert) { return zahl(wert) ? wert.toFixed(1) + " GB" : t("load.missing") }
    function sekunden(wert) { return wert.toFixed(1) }
    function geraetUmschalten(g) {
        var neu = []
        for (var i = 0; i < geraete.length; ++i) if (geraete[i] !== g) neu.push(geraete[i])
        if (neu.length === geraete.length) neu.push(g)
        Backend.setAuslastungGeraeteWahl(neu)
        wahl = Backend.auslastungGeraeteWahl()
    }

    visible: da && Backend.auslastungAnzeigeAn
    onAktivChanged: if (da) Backend.setAuslastungAktiv(aktiv)
    Component.onCompleted: if (da && aktiv) Backend.setAuslastungAktiv(true)
    Component.onDestruction: if (da && aktiv) Backend.setAuslastungAktiv(false)

    width: 320
    height: spalte.implicitHeight + 24
    radius: 10
    color: "#0F1117"
    border.color: "#1E222C"

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6

        Row {
            width: parent.width
            Label {
                width: parent.width - ausklappen.width
                anchors.verticalCenter: parent.verticalCenter
                text: kachel.t("load.title")
                font.bold: true
                color: "#EDF0F5"
            }
            Button {
                id: ausklappen
                objectName: "auslastungAusklappen"
                text: kachel.ausgefahren ? "−" : "+"
                Accessible.name: kachel.t(kachel.ausgefahren ? "load.collapse" : "load.expand")
                onClicked: {
                    Backend.setAuslastungAusgefahren(!kachel.ausgefahren)
                    kachel.ausgefahren = Backend.auslastungAusgefahren() === true
                }
            }
        }

        Repeater {
            model: kachel.geraete
            delegate: Column {
                required property string modelData
                readonly property var wert: kachel.mess[modelData + "_pct"]
                readonly property var verlauf: modelData === "gpu" ? (kachel.stand.verlaufGpu || []) : (kachel.stand.verlaufCpu || [])
                width: spalte.width
                spacing: 2
                Row {
                    spacing: 8
                    Label { text: kachel.t("load.device." + modelData); color: "#9AA1AC" }
                    Label {
                        objectName: "auslastungWert_" + modelData
                        text: kachel.prozent(wert)
                        font.bold: kachel.zahl(wert)
                        color: kachel.zahl(wert) ? "#EDF0F5" : "#9AA1AC"
                    }
                }
                // The recent values, oldest first.
                Row {
                    spacing: 2
                    height: 24
                    Repeater {
                        model: verlauf
                        delegate: Rectangle {
                            required property var modelData
                            anchors.bottom: parent.bottom
                            width: 6
                            height: kachel.zahl(modelData) ? Math.max(1, 24 * Math.min(100, modelData) / 100) : 1
                            color: "#3f7dff"
                        }
                    }
                }
            }
        }

        Label {
            objectName: "auslastungLauf"
            visible: kachel.zahl(kachel.stand.verstrichen) || kachel.zahl(kachel.stand.ladeS)
            text: kachel.zahl(kachel.stand.ladeS)
                  ? kachel.tv("load.model_loading", { s: kachel.sekunden(kachel.stand.ladeS) })
                  : kachel.zahl(kachel.stand.verstrichen)
                    ? (kachel.zahl(kachel.stand.tonS)
                       ? kachel.tv("load.running_audio", { s: kachel.sekunden(kachel.stand.verstrichen), ton: kachel.sekunden(kachel.stand.tonS) })
                       : kachel.tv("load.running", { s: kachel.sekunden(kachel.stand.verstrichen) }))
                    : ""
            color: "#EDF0F5"
        }
        Label {
            objectName: "auslastungGrund"
            visible: text !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: (kachel.stand.grundKey || "") !== "" ? kachel.t(kachel.stand.grundKey) : ""
            color: "#9AA1AC"
        }

        Column {
            objectName: "auslastungMehr"
            visible: kachel.ausgefahren
            width: parent.width
            spacing: 4
            Label {
                objectName: "auslastungRam"
                text: kachel.tv("load.ram", { wert: kachel.gb(kachel.mess.ram_gb) })
                color: "#9AA1AC"
            }
            Label {
                objectName: "auslastungVram"
                text: kachel.tv("load.vram", { wert: kachel.gb(kachel.mess.vram_gb) })
                color: "#9AA1AC"
            }
            Row {
                spacing: 6
                Repeater {
                    model: ["cpu", "gpu"]
                    delegate: Button {
                        required property string modelData
                        objectName: "geraet_" + modelData
                        text: kachel.t("load.device." + modelData)
                        highlighted: kachel.geraete.indexOf(modelData) >= 0
                        onClicked: kachel.geraetUmschalten(modelData)
                    }
                }
            }
        }
    }
}
