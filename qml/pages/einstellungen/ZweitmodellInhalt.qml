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
            return "Brimo konnte nicht geladen werden. Versuche es später noch einmal."
        return satz("set.pk.err." + art).replace("{mb}", String(info.platz_mb || 0))
    }
    function stand() {
        if (info.laeuft)
            return "Brimo wird geladen ... " + (info.prozent || 0) + " %"
        if (info.bereit)
            return "Brimo ist auf diesem PC bereit."
        if (info.angehalten)
            return "Der Download wurde abgebrochen."
        if (info.teil_mb > 0)
            return "Teilweise geladen: " + info.teil_mb + " von " + info.voll_mb + " MB."
        return "Brimo ist nicht installiert (" + (info.voll_mb || 0) + " MB)."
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
            text: "Zweite Spracherkennung (Brimo)"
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
            text: panel.info.sprache_auto ? "Brimo braucht eine feste Diktiersprache."
                                          : "Brimo beherrscht " + (panel.info.sprache_name || panel.info.sprache)
                                            + " nicht."
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Label {
            visible: !!panel.info.rueckfall
            text: panel.fehlerSatz(panel.info.rueckfall)
                  + (panel.info.rueckfall_wieder ? " Beim nächsten Start wird es noch einmal versucht." : "")
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Button {
            objectName: "zweitmodellLaden"
            visible: panel.info.bereit !== true
            enabled: panel.da && panel.info.laeuft !== true
            text: panel.info.angehalten || panel.info.fehler || panel.info.teil_mb > 0 ? "Weiter laden"
                                                                                    : "Brimo laden"
            onClicked: Backend.parakeetLaden()
        }
    }
}
