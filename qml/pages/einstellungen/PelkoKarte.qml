import QtQuick
import QtQuick.Controls

// The card of the large recogniser's upgrade on this PC: what it would
// fetch, its progress while it runs, its error, and the way back to the
// recogniser from before. Every value is the bridge's pelkoUpgradeInfo,
// read again on pelkoUpgradeChanged; the buttons only ask, the upgrade
// service decides whether a request has an effect.
Rectangle {
    id: karte
    objectName: "pelkoKarte"
    // A right-to-left interface language mirrors the whole view.
    LayoutMirroring.enabled: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true
    LayoutMirroring.childrenInherit: true

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && Backend.pelkoUpgradeInfo !== undefined
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && typeof Backend.satz === "function" && Backend.langRev >= 0 ? Backend.satz(key) : key }
    function mb(bytes) { return Math.round(Math.max(0, Number(bytes) || 0) / 1e6) }

    readonly property var info: da && Backend.pelkoUpgradeInfo ? Backend.pelkoUpgradeInfo : ({})
    readonly property string zustand: String(info.state || "idle")
    readonly property bool beschaeftigt: info.busy === true
    readonly property string fehler: String(info.error || "")
    readonly property bool angeboten: info.available === true
    readonly property bool aktiv: info.active_profile === "full_v3"
    readonly property bool zurueckMoeglich: info.can_rollback === true
    // The counters of the running step: the download's bytes, or the
    // check's while it verifies.
    readonly property real fertig: zustand === "verifying" ? Number(info.verify_done) || 0 : Number(info.done) || 0
    readonly property real gesamt: zustand === "verifying" ? Number(info.verify_total) || 0 : Number(info.total) || 0
    readonly property bool mitBalken: beschaeftigt && (zustand === "download" || zustand === "verifying") && gesamt > 0
    // The phase sentences are those of the update that brings the model along.
    readonly property string phasenSchluessel: ({
        "download": "update.pelko.phase.download", "verifying": "update.pelko.phase.verify",
        "waiting": "update.pelko.phase.waiting", "loading": "update.pelko.phase.load",
        "cleanup": "update.pelko.phase.cleanup"
    })[zustand] || ""

    function standSatz() {
        if (beschaeftigt)
            return phasenSchluessel.length > 0 ? satz(phasenSchluessel) : ""
        if (fehler.length > 0)
            return fehler
        if (angeboten) {
            var fehlt = mb(info.missing_bytes)
            return fehlt > 0 ? satz("pelko.karte.angebot").replace("{mb}", String(fehlt))
                             : satz("pelko.karte.angebot_vorhanden")
        }
        if (aktiv)
            return satz("pelko.karte.aktiv")
        return ""
    }

    visible: da && (beschaeftigt || angeboten || zurueckMoeglich || fehler.length > 0)
    implicitHeight: visible ? spalte.implicitHeight + 24 : 0
    radius: 8
    color: "transparent"
    border.color: "gray"

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8

        Label {
            anchors.left: parent.left
            text: karte.satz("pelko.karte.titel")
            font.bold: true
        }
        Label {
            objectName: "pelkoStand"
            width: parent.width
            visible: text.length > 0
            wrapMode: Text.WordWrap
            color: !karte.beschaeftigt && karte.fehler.length > 0 ? "#C42B1C" : palette.windowText
            text: karte.standSatz()
        }
        Column {
            objectName: "pelkoFortschritt"
            visible: karte.mitBalken
            width: parent.width
            spacing: 4
            ProgressBar {
                width: parent.width
                from: 0
                to: Math.max(1, karte.gesamt)
                value: Math.min(karte.fertig, karte.gesamt)
            }
            Label {
                objectName: "pelkoZahlen"
                anchors.left: parent.left
                color: "gray"
                text: karte.mb(Math.min(karte.fertig, karte.gesamt)) + " / " + karte.mb(karte.gesamt) + " MB"
            }
        }
        Row {
            anchors.left: parent.left
            spacing: 8
            Button {
                objectName: "pelkoEinrichten"
                visible: !karte.beschaeftigt && karte.angeboten
                text: karte.satz("pelko.karte.einrichten")
                onClicked: Backend.startPelkoUpgrade()
            }
            // Loading the new recogniser and clearing the replaced files
            // cannot be cancelled.
            Button {
                objectName: "pelkoAbbrechen"
                visible: karte.beschaeftigt && karte.zustand !== "loading" && karte.zustand !== "cleanup"
                text: karte.satz("pelko.karte.abbrechen")
                onClicked: Backend.cancelPelkoUpgrade()
            }
            Button {
                objectName: "pelkoZurueck"
                visible: !karte.beschaeftigt && karte.zurueckMoeglich
                text: karte.satz("pelko.karte.zurueck")
                onClicked: Backend.rollbackPelkoUpgrade()
            }
        }
    }
}
