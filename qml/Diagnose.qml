import QtQuick

// The diagnosis dialog: a package on disk and its folder, and a report with
// the package to support, with the shared send state while it goes and
// during the pause after it. It lies over the window while `offen` is set.
Rectangle {
    id: diagnose
    objectName: "diagnoseDialog"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
    property bool offen: false
    property string paket: ""
    property bool paketVersucht: false
    readonly property string status: da ? (Backend.diagnoseVersandStatus || "") : ""
    readonly property string fehler: da ? (Backend.diagnoseVersandFehler || "") : ""
    readonly property int pause: da ? (Backend.diagnoseVersandPause || 0) : 0

    function satz(key) {
        return da && typeof Backend.satz === "function" ? Backend.satz(key) : key
    }
    function oeffnen() {
        paket = ""
        paketVersucht = false
        bericht.text = ""
        offen = true
    }
    function erstellen() {
        if (!da) return
        paket = Backend.diagnosePaketErstellen()
        paketVersucht = true
    }

    visible: offen
    anchors.fill: parent
    color: "#99000000"
    MouseArea { anchors.fill: parent }

    Theme { id: theme }

    component Knopf: Rectangle {
        id: k
        property string text: ""
        property bool aktiv: true
        signal gedrueckt()
        width: kText.implicitWidth + 28
        height: 34
        radius: 6
        opacity: aktiv ? 1 : 0.45
        color: kMaus.containsMouse && aktiv ? theme.surface2 : "transparent"
        border.color: theme.textMuted
        Text { id: kText; anchors.centerIn: parent; text: k.text; color: theme.text; font.pixelSize: 13 }
        MouseArea { id: kMaus; anchors.fill: parent; hoverEnabled: true; onClicked: if (k.aktiv) k.gedrueckt() }
        Accessible.role: Accessible.Button
        Accessible.name: k.text
        Accessible.onPressAction: if (k.aktiv) k.gedrueckt()
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        height: inhalt.implicitHeight + 40
        radius: 10
        color: theme.surface

        Column {
            id: inhalt
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
            spacing: 12

            Text {
                text: diagnose.satz("diagnose.titel")
                color: theme.text
                font.pixelSize: 18
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Row {
                spacing: 8
                Knopf {
                    objectName: "diagnoseErstellen"
                    text: diagnose.satz("diagnose.erstellen")
                    onGedrueckt: diagnose.erstellen()
                }
                Knopf {
                    objectName: "diagnoseOrdner"
                    text: diagnose.satz("diagnose.ordner")
                    onGedrueckt: if (diagnose.da) Backend.diagnosePaketOrdnerOeffnen()
                }
            }
            Text {
                objectName: "diagnosePaket"
                width: parent.width
                visible: diagnose.paketVersucht
                text: diagnose.paket.length > 0 ? diagnose.satz("diagnose.erstellt").replace("{pfad}", diagnose.paket)
                                                : diagnose.satz("diagnose.nicht_erstellt")
                color: diagnose.paket.length > 0 ? theme.textMuted : "#E5484D"
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                width: parent.width
                height: 90
                radius: 6
                color: theme.bg
                border.color: theme.textMuted
                TextEdit {
                    id: bericht
                    objectName: "diagnoseText"
                    anchors { fill: parent; margins: 8 }
                    color: theme.text
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 13
                    Accessible.role: Accessible.EditableText
                    Accessible.name: diagnose.satz("diagnose.hinweis")
                }
                Text {
                    anchors { left: parent.left; top: parent.top; margins: 8 }
                    visible: bericht.text.length === 0
                    text: diagnose.satz("diagnose.hinweis")
                    color: theme.textMuted
                    font.pixelSize: 13
                }
            }
            Text {
                objectName: "diagnoseZustand"
                width: parent.width
                visible: text.length > 0
                text: diagnose.status === "sendet" ? diagnose.satz("diagnose.sendet")
                      : diagnose.status === "gesendet" ? diagnose.satz("diagnose.gesendet").replace("{n}", diagnose.pause)
                      : diagnose.status === "fehler" ? diagnose.satz(diagnose.fehler) : ""
                color: diagnose.status === "fehler" ? "#E5484D" : theme.textMuted
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                spacing: 8
                Knopf {
                    objectName: "diagnoseSenden"
                    text: diagnose.satz("diagnose.senden")
                    aktiv: bericht.text.trim().length > 0 && diagnose.status !== "sendet" && diagnose.status !== "gesendet"
                    onGedrueckt: if (diagnose.da) Backend.diagnosePaketSenden(bericht.text)
                }
                Knopf {
                    objectName: "diagnoseSchliessen"
                    text: diagnose.satz("diagnose.schliessen")
                    onGedrueckt: diagnose.offen = false
                }
            }
        }
    }
}
