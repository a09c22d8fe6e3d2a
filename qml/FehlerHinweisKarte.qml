import QtQuick
import QtQuick.Controls

// The in-app error notice: something unusual went wrong, with the offer to
// report exactly this one error. The bridge says which notice is due and
// how its report goes; the card stays away while a dictation runs, so it
// never covers what the user is doing.
Rectangle {
    id: karte
    objectName: "fehlerHinweisKarte"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.fehlerHinweisMelden === "function"
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && Backend.langRev >= 0 ? Backend.satz(key) : key }

    readonly property var hinweis: da && Backend.fehlerHinweis ? Backend.fehlerHinweis : null
    readonly property bool diktiert: da && (Backend.state === "recording" || Backend.state === "transcribing")
    readonly property string status: hinweis ? (hinweis.status || "offen") : ""
    readonly property string kennung: hinweis ? (hinweis.kennung || "") : ""

    function hinweisText() {
        if (!hinweis)
            return ""
        if ((hinweis.text || "").length > 0)
            return hinweis.text
        if ((hinweis.schluessel || "").length > 0)
            return satz(hinweis.schluessel)
        return satz("fehlerhinweis.text.allgemein")
    }
    function standText() {
        if (status === "laeuft")
            return satz("fehlerhinweis.status.laeuft")
        if (status === "gesendet")
            return satz("fehlerhinweis.status.gesendet")
        if (status === "spaeter")
            return satz("fehlerhinweis.status.spaeter")
        if (hinweis && hinweis.angemeldet !== true)
            return satz("fehlerhinweis.anmelden")
        return ""
    }

    visible: hinweis !== null && !diktiert
    width: 380
    height: spalte.implicitHeight + 24
    radius: 8
    color: "#2b2b2b"
    border.color: "#C42B1C"

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Label {
            objectName: "fehlerHinweisText"
            width: parent.width
            wrapMode: Text.WordWrap
            color: "white"
            text: karte.hinweisText()
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Label {
            objectName: "fehlerHinweisCode"
            visible: karte.hinweis !== null && (karte.hinweis.code || "").length > 0
            color: "#bbbbbb"
            font.pixelSize: 11
            text: karte.hinweis ? karte.satz("fehlerhinweis.code").replace("{code}", karte.hinweis.code || "") : ""
        }
        Label {
            objectName: "fehlerHinweisStand"
            width: parent.width
            wrapMode: Text.WordWrap
            visible: text.length > 0
            color: "#dddddd"
            text: karte.standText()
        }
        Row {
            spacing: 8
            Button {
                objectName: "fehlerHinweisMelden"
                visible: karte.hinweis !== null && karte.hinweis.senden === true
                         && (karte.status === "offen" || karte.status === "spaeter")
                text: karte.satz(karte.status === "spaeter" ? "fehlerhinweis.nochmal" : "fehlerhinweis.melden")
                onClicked: Backend.fehlerHinweisMelden(karte.kennung)
            }
            Button {
                objectName: "fehlerHinweisSchliessen"
                enabled: karte.status !== "laeuft"
                text: karte.satz("fehlerhinweis.schliessen")
                onClicked: Backend.fehlerHinweisSchliessen(karte.kennung)
            }
            Button {
                objectName: "fehlerHinweisDatenschutz"
                visible: karte.hinweis !== null && (karte.hinweis.rueckmeldungUrl || "").length > 0
                flat: true
                text: karte.satz("fehlerhinweis.was_gesendet")
                onClicked: Backend.openUrlRequested(karte.hinweis.rueckmeldungUrl)
            }
        }
    }
}
