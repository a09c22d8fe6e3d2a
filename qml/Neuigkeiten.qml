import QtQuick

// The news window after an update: what the installed version brought,
// grouped as new, improved and fixed, with the earlier missed versions
// below. It asks the bridge whether it may open, so it only appears over
// the main window the user looks at, with no lock over it and the
// dictation at rest; it counts as seen once closed or after 10 seconds on
// screen.
Rectangle {
    id: neu
    objectName: "neuigkeitenFenster"
    // A right-to-left interface language mirrors the whole view.
    LayoutMirroring.enabled: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true
    LayoutMirroring.childrenInherit: true

    // Set by the window: a lock (sign-in, set-up, mandatory update) covers it.
    property bool gesperrt: false
    property bool offen: false
    property bool gemerkt: false

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
    readonly property var inhalt: da && Backend.neuigkeiten !== undefined ? Backend.neuigkeiten : ({})
    readonly property bool ausstehend: da && Backend.neuigkeitenAusstehend === true

    function satz(key) { return da && typeof Backend.satz === "function" ? Backend.satz(key) : key }
    function liste(wert) { return wert !== undefined && wert !== null ? wert : [] }

    function anfragen() {
        if (offen || !ausstehend || typeof Backend.neuigkeitenAnfragen !== "function") return
        var w = neu.Window.window
        var sichtbar = w !== null && w.visible && w.visibility !== Window.Minimized
        var vorne = w !== null && w.active
        if (Backend.neuigkeitenAnfragen(sichtbar, vorne, gesperrt)) offen = true
    }
    function merken() {
        if (gemerkt || !da || typeof Backend.neuigkeitenGesehen !== "function") return
        gemerkt = true
        Backend.neuigkeitenGesehen()
    }
    function schliessen() {
        merken()
        offen = false
    }

    Component.onCompleted: if (da && typeof Backend.neuigkeitenLaden === "function") Backend.neuigkeitenLaden()
    // Asked on a later turn: the answer changes `ausstehend` itself.
    onAusstehendChanged: if (ausstehend) Qt.callLater(anfragen)

    // While news wait, the window asks again now and then: after a
    // dictation, or once the main window comes to the front.
    Timer {
        interval: 5000
        repeat: true
        running: neu.ausstehend && !neu.offen
        onTriggered: neu.anfragen()
    }
    Timer {
        interval: 10000
        running: neu.offen && !neu.gemerkt
        onTriggered: neu.merken()
    }

    // The window anchors it below its title bar.
    visible: offen
    color: "#99000000"
    MouseArea { anchors.fill: parent }

    Theme { id: theme }

    component Ueberschrift: Text {
        color: theme.text
        font.pixelSize: 14
        font.bold: true
        width: parent ? parent.width : 0
        wrapMode: Text.WordWrap
    }
    component Punkt: Text {
        color: theme.textMuted
        font.pixelSize: 13
        width: parent ? parent.width : 0
        wrapMode: Text.WordWrap
    }

    Rectangle {
        id: karte
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        height: Math.min(parent.height - 48, spalte.implicitHeight + 40)
        radius: 10
        color: theme.surface2
        clip: true

        Flickable {
            anchors.fill: parent
            anchors.margins: 20
            contentHeight: spalte.implicitHeight
            clip: true

            Column {
                id: spalte
                width: parent.width
                spacing: 8

                Text {
                    objectName: "neuigkeitenTitel"
                    text: neu.satz("news.title").replace("{version}", neu.inhalt.version || "")
                    color: theme.text
                    font.pixelSize: 18
                    font.bold: true
                    width: parent.width
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Punkt { text: neu.inhalt.datum || ""; visible: text !== "" }

                Ueberschrift { text: neu.satz("news.neu"); visible: neu.liste(neu.inhalt.neu).length > 0 }
                Repeater {
                    model: neu.liste(neu.inhalt.neu)
                    delegate: Column {
                        required property var modelData
                        width: spalte.width
                        Text {
                            text: modelData.titel || ""
                            color: theme.text
                            font.pixelSize: 13
                            font.bold: true
                            width: parent.width
                            wrapMode: Text.WordWrap
                        }
                        Punkt { text: modelData.satz || "" }
                    }
                }
                Ueberschrift { text: neu.satz("news.verbessert"); visible: neu.liste(neu.inhalt.verbessert).length > 0 }
                Repeater {
                    model: neu.liste(neu.inhalt.verbessert)
                    delegate: Punkt { required property var modelData; text: "• " + modelData }
                }
                Ueberschrift { text: neu.satz("news.behoben"); visible: neu.liste(neu.inhalt.behoben).length > 0 }
                Repeater {
                    model: neu.liste(neu.inhalt.behoben)
                    delegate: Punkt { required property var modelData; text: "• " + modelData }
                }
                Ueberschrift { text: neu.satz("news.frueher"); visible: neu.liste(neu.inhalt.frueher).length > 0 }
                Repeater {
                    objectName: "neuigkeitenFrueher"
                    model: neu.liste(neu.inhalt.frueher)
                    delegate: Column {
                        required property var modelData
                        width: spalte.width
                        Text {
                            text: (modelData.version || "") + (modelData.datum ? " · " + modelData.datum : "")
                            color: theme.text
                            font.pixelSize: 13
                            width: parent.width
                            wrapMode: Text.WordWrap
                        }
                        Repeater {
                            model: neu.liste(modelData.punkte)
                            delegate: Punkt { required property var modelData; text: "• " + modelData }
                        }
                    }
                }

                Rectangle {
                    objectName: "neuigkeitenSchliessen"
                    anchors.left: parent.left
                    width: schliessenText.implicitWidth + 28
                    height: 34
                    radius: 6
                    color: schliessenMaus.containsMouse ? theme.accent : "transparent"
                    border.color: theme.textMuted
                    Text { id: schliessenText; anchors.centerIn: parent; text: neu.satz("news.close"); color: theme.text; font.pixelSize: 13 }
                    MouseArea { id: schliessenMaus; anchors.fill: parent; hoverEnabled: true; onClicked: neu.schliessen() }
                    Accessible.role: Accessible.Button
                    Accessible.name: schliessenText.text
                    Accessible.onPressAction: neu.schliessen()
                }
            }
        }
    }
}
