import QtQuick
import QtQuick.Controls
import "../.."

// The speed card of the settings: what the page may say about the wait
// after letting go of the key (asked for afresh whenever the card draws,
// never kept), the button that measures this PC again with its progress,
// and, after a measurement of this run, the question which recogniser to
// use. Answering "Brimo" is the consent to its download.
Column {
    id: karte
    objectName: "leistungKarte"
    spacing: 8
    LayoutMirroring.enabled: da && Backend.isRtl === true
    LayoutMirroring.childrenInherit: true

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.perfInfo === "function"
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && Backend.langRev >= 0 ? Backend.satz(key) : key }

    property var info: ({})
    property var frage: ({})
    property bool misst: false
    property int prozent: 0
    property string fehler: ""

    function lesen() {
        if (!da)
            return
        info = Backend.perfInfo() || {}
        frage = Backend.modellWahlInfo() || {}
        misst = Backend.isOptimizing()
    }
    Component.onCompleted: lesen()

    Connections {
        target: karte.da ? Backend : null
        function onOptimizeProgress(phase, wert) {
            karte.misst = true
            karte.prozent = Math.max(0, Math.min(100, Number(wert) || 0))
            karte.fehler = ""
        }
        function onOptimizeDone(ergebnis) {
            karte.fehler = ""
            karte.lesen()
        }
        function onOptimizeFailed(text) {
            karte.lesen()
            karte.fehler = String(text || "")
        }
        function onSettingsSaved(werte) { karte.lesen() }
        function onParakeetChanged() { karte.lesen() }
    }

    Label {
        text: karte.satz("perf.karte.titel")
        font.pixelSize: 18
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        objectName: "leistungText"
        width: karte.width
        wrapMode: Text.WordWrap
        visible: text.length > 0
        text: String(karte.info.text || "")
    }
    Label {
        objectName: "leistungStart"
        width: karte.width
        wrapMode: Text.WordWrap
        visible: text.length > 0
        text: String(karte.info.start || "")
    }
    Label {
        objectName: "leistungVerlauf"
        width: karte.width
        wrapMode: Text.WordWrap
        visible: text.length > 0
        text: String(karte.info.verlauf || "")
    }
    Label {
        objectName: "leistungStufe"
        visible: String(karte.info.tier || "").length > 0
        text: karte.satz("perf.karte.stufe").replace("{stufe}", String(karte.info.tier || ""))
              + (String(karte.info.rating || "").length > 0
                 ? " · " + karte.satz("perf.karte.bewertung." + karte.info.rating) : "")
    }
    Row {
        spacing: 8
        Button {
            objectName: "leistungNeuMessen"
            enabled: !karte.misst
            text: karte.satz("perf.karte.neu")
            onClicked: {
                karte.fehler = ""
                Backend.reoptimize()
                karte.misst = Backend.isOptimizing()
            }
        }
        Label {
            objectName: "leistungFortschritt"
            anchors.verticalCenter: parent.verticalCenter
            visible: karte.misst
            text: karte.satz("perf.karte.misst").replace("{prozent}", String(karte.prozent))
        }
    }
    Label {
        objectName: "leistungFehler"
        width: karte.width
        wrapMode: Text.WordWrap
        visible: karte.fehler.length > 0
        color: "#c0392b"
        text: karte.fehler
    }

    // The recogniser question, only while a measurement of this run (or the
    // governor's suggestion) gives it something to say.
    Column {
        objectName: "leistungModellFrage"
        visible: karte.frage.zeigen === true
        width: karte.width
        spacing: 6
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: karte.satz("perf.frage.titel")
        }
        Label {
            objectName: "leistungModellGrund"
            width: parent.width
            wrapMode: Text.WordWrap
            visible: text.length > 0
            text: String(karte.frage.brimo_grund || "")
        }
        ModellWahl {
            width: parent.width
            praefix: "leistungModell_"
            frage: karte.frage
            empfohlen: karte.satz("onb.modell.empfohlen")
            onGewaehlt: function (modell) {
                Backend.modellWahlWaehlen(modell)
                karte.lesen()
            }
        }
        Label {
            objectName: "leistungBrimoNicht"
            width: parent.width
            wrapMode: Text.WordWrap
            visible: karte.frage.brimo_moeglich !== true
            text: karte.satz("perf.frage.brimo_nicht").replace("{sprache}", String(karte.frage.sprache_name || karte.frage.sprache || ""))
        }
        Label {
            objectName: "leistungBrimoLaden"
            visible: karte.frage.brimo_laeuft === true
            text: karte.satz("perf.frage.brimo_laedt").replace("{prozent}", String(Math.round(Number(karte.frage.brimo_prozent) || 0)))
        }
    }
}
