import QtQuick
import QtQuick.Controls

// The update section of the settings page: the installed version, the
// check and its state, the offered version with its notes, how updates
// arrive (mode, background download, battery limit, pause), skipping a
// version. All values are the bridge's, re-read on updateChanged.
Item {
    id: teil
    objectName: "updateEinstellungen"
    // A right-to-left interface language mirrors the whole view.
    LayoutMirroring.enabled: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true
    LayoutMirroring.childrenInherit: true
    implicitHeight: spalte.implicitHeight + 32

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && Backend.updateMode !== undefined
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && typeof Backend.satz === "function" && Backend.langRev >= 0 ? Backend.satz(key) : key }

    readonly property string modus: da ? Backend.updateMode : "ask"
    readonly property string laden: da ? Backend.updateLaden : "auto"
    readonly property string stand: da ? Backend.updateState : "idle"
    readonly property string version: da ? Backend.updateVersion : ""
    readonly property bool angeboten: da && Backend.updateAvailable === true && version.length > 0
    readonly property string grund: da ? Backend.updateLadeGrund : ""
    readonly property var pauseBis: da ? Backend.updatePauseBis : 0

    function standSatz() {
        if (stand === "checking")
            return satz("update.searching")
        if (stand === "uptodate")
            return satz("set.update.aktuell")
        if (stand === "unreachable")
            return satz("set.update.unerreichbar")
        if (stand === "error")
            return satz("update.failed.title")
        return ""
    }

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 10

        Label {
            anchors.left: parent.left
            text: satz("set.update.titel")
            font.pixelSize: 20
        }
        Label {
            objectName: "updateInstalliert"
            anchors.left: parent.left
            text: satz("set.update.version").replace("{version}", teil.da ? Backend.appVersion : "")
        }
        Row {
            anchors.left: parent.left
            spacing: 12
            Button {
                objectName: "updatePruefen"
                text: satz("set.update.pruefen")
                enabled: teil.stand !== "checking"
                onClicked: Backend.checkForUpdates()
            }
            Label {
                objectName: "updateStand"
                anchors.verticalCenter: parent.verticalCenter
                text: teil.standSatz()
            }
        }
        Label {
            objectName: "updateGeprueft"
            anchors.left: parent.left
            visible: teil.da && Backend.updateChecked > 0
            color: "gray"
            text: teil.da && Backend.updateChecked > 0
                  ? satz("set.update.geprueft").replace("{zeit}", new Date(Backend.updateChecked * 1000).toLocaleString(Qt.locale(), Locale.ShortFormat))
                  : ""
        }

        // The offered version, what it brings, and skipping it.
        Column {
            objectName: "updateAngebot"
            visible: teil.angeboten
            width: parent.width
            spacing: 6
            Label {
                objectName: "updateAngebotVersion"
                anchors.left: parent.left
                font.bold: true
                text: satz("set.update.verfuegbar").replace("{version}", teil.version)
                      + (teil.da && Backend.updateCritical ? " · " + satz("update.critical.title") : "")
            }
            Repeater {
                model: teil.da ? Backend.updateNotes : []
                delegate: Label {
                    required property var modelData
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    text: "• " + String(modelData)
                }
            }
            Row {
                anchors.left: parent.left
                spacing: 8
                Button {
                    objectName: "updateInstallieren"
                    text: satz("update.install")
                    enabled: teil.da && !Backend.updateApplying
                    onClicked: Backend.applyUpdate()
                }
                Button {
                    objectName: "updateUeberspringen"
                    visible: teil.da && !Backend.updateCritical
                    text: satz(teil.da && Backend.updateSkipped ? "set.update.nicht_ueberspringen" : "set.update.ueberspringen")
                    onClicked: Backend.updateSkipped ? Backend.unskipUpdate() : Backend.skipUpdate()
                }
            }
        }
        // Why the last installation failed, until the next one starts.
        Label {
            objectName: "updateEinstellungenFehler"
            visible: text.length > 0
            width: spalte.width
            wrapMode: Text.WordWrap
            color: "#C42B1C"
            text: teil.da ? Backend.updateError : ""
        }

        // The large recogniser's upgrade on this PC.
        PelkoKarte { width: spalte.width }

        // How updates arrive.
        Label { anchors.left: parent.left; text: satz("set.update.modus"); font.bold: true }
        Repeater {
            model: ["auto", "ask", "manual"]
            delegate: RadioButton {
                required property string modelData
                objectName: "updateModus_" + modelData
                anchors.left: parent ? parent.left : undefined
                // The bridge's value decides; a click only asks for it.
                checkable: false
                text: satz("set.update.modus." + modelData)
                checked: teil.modus === modelData
                onClicked: Backend.setUpdateMode(modelData)
            }
        }
        Label { anchors.left: parent.left; text: satz("set.update.laden"); font.bold: true }
        Repeater {
            model: ["auto", "netzstrom", "manuell"]
            delegate: RadioButton {
                required property string modelData
                objectName: "updateLaden_" + modelData
                anchors.left: parent ? parent.left : undefined
                // The bridge's value decides; a click only asks for it.
                checkable: false
                text: satz("set.update.laden." + modelData)
                checked: teil.laden === modelData
                onClicked: Backend.setUpdateLaden(modelData)
            }
        }
        Row {
            anchors.left: parent.left
            spacing: 8
            Label { anchors.verticalCenter: parent.verticalCenter; text: satz("set.update.akku") }
            SpinBox {
                objectName: "updateAkkuMin"
                from: 0
                to: 100
                stepSize: 5
                value: teil.da ? Backend.updateAkkuMin : 30
                onValueModified: Backend.setUpdateAkkuMin(value)
            }
        }
        Row {
            anchors.left: parent.left
            spacing: 8
            Button {
                objectName: "updatePause"
                text: satz(teil.pauseBis > 0 ? "set.update.pause_ende" : "set.update.pause")
                onClicked: Backend.pauseUpdates(teil.pauseBis > 0 ? 0 : 24)
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                visible: teil.pauseBis > 0
                text: teil.pauseBis > 0
                      ? satz("set.update.pause_bis").replace("{zeit}", new Date(teil.pauseBis * 1000).toLocaleString(Qt.locale(), Locale.ShortFormat))
                      : ""
            }
        }
        Label {
            objectName: "updateLadeGrund"
            anchors.left: parent.left
            visible: teil.grund.length > 0
            color: "gray"
            text: teil.grund.length > 0 ? satz("set.update.grund." + teil.grund) : ""
        }
    }
}
