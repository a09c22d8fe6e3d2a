import QtQuick
import QtQuick.Controls

// The settings panel of the second recogniser (Brimo): whether it is on
// this PC, its size, a running download with its progress, and why the last
// one did not finish. The record comes from the bridge's parakeetInfo,
// read again on every parakeetChanged; the button is the user's consent to
// the download, and its finished download puts the second recogniser in use.
Item {
    id: panel
    objectName: "zweitmodell"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.parakeetInfo === "function"
    property var info: ({})

    function satz(key) { return da && typeof Backend.satz === "function" ? Backend.satz(key) : key }
    // A download the user asked for that has just finished switches the
    // second recogniser on; one loaded alongside the first never does.
    function lesen() {
        if (!da)
            return
        var neu = Backend.parakeetInfo()
        var fertig = info.laeuft === true && neu.laeuft !== true && neu.bereit === true
                     && neu.mitgeladen !== true && neu.gewaehlt !== true
        info = neu
        if (fertig && typeof Backend.saveSettings === "function")
            Backend.saveSettings({ backend: "parakeet" })
    }
    function fehlerSatz(art) {
        if (!art)
            return ""
        if (art === "unbekannt")
            return satz("set.pk.err.unbekannt")
        return satz("set.pk.err." + art).replace("{mb}", String(info.platz_mb || 0))
    }
    function stand() {
        if (info.laeuft)
            return satz("set.pk.laeuft").replace("{pct}", String(info.prozent || 0))
        if (info.bereit)
            return satz("set.pk.bereit")
        if (info.angehalten)
            return satz("set.pk.abgebrochen")
        if (info.teil_mb > 0)
            return satz("set.pk.teil").replace("{teil}", String(info.teil_mb)).replace("{voll}", String(info.voll_mb))
        return satz("set.pk.fehlt_hier").replace("{mb}", String(info.voll_mb || 0))
    }

    Component.onCompleted: lesen()

    Connections {
        target: panel.da ? Backend : null
        function onParakeetChanged() { panel.lesen() }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            text: panel.satz("set.pk.titel")
            font.pixelSize: 20
        }
        Label {
            objectName: "zweitmodellStand"
            text: panel.stand()
            wrapMode: Text.WordWrap
            width: parent.width
        }
        ProgressBar {
            visible: panel.info.laeuft === true
            from: 0
            to: 100
            value: panel.info.prozent || 0
            width: parent.width
        }
        Label {
            objectName: "zweitmodellFehler"
            visible: text !== ""
            text: panel.fehlerSatz(panel.info.fehler)
            color: "#c62828"
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Label {
            visible: panel.info.gueltig === true && panel.info.sprache_moeglich !== true
            text: panel.info.sprache_auto ? panel.satz("set.pk.sprache_auto")
                                          : panel.satz("set.pk.sprache_nicht")
                                                .replace("{sprache}", panel.info.sprache_name || panel.info.sprache || "")
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Label {
            visible: !!panel.info.rueckfall
            text: panel.fehlerSatz(panel.info.rueckfall)
                  + (panel.info.rueckfall_wieder ? " " + panel.satz("set.pk.wieder") : "")
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Button {
            objectName: "zweitmodellLaden"
            visible: panel.info.bereit !== true
            enabled: panel.da && panel.info.laeuft !== true
            text: panel.info.angehalten || panel.info.fehler || panel.info.teil_mb > 0 ? panel.satz("set.pk.weiter")
                                                                                    : panel.satz("set.pk.laden")
            onClicked: Backend.parakeetLaden()
        }
    }
}
