import QtQuick

// The feedback dialog: up to three quick choices from the program's own
// log, a message, an optional reply address and screenshots from the
// clipboard. It lies over the window while `offen` is set.
Rectangle {
    id: feedback
    objectName: "feedbackDialog"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
    property bool offen: false
    property var wahl: []
    property string betreff: ""
    property var bilder: []
    // "", "sendet", "gesendet" or "fehler"
    property string zustand: ""
    property string fehler: ""
    property int geliefert: 0

    function satz(key) {
        return da && typeof Backend.satz === "function" ? Backend.satz(key) : key
    }
    function oeffnen() {
        wahl = da ? Backend.feedbackSchnellwahl() : []
        betreff = ""
        bilder = []
        zustand = ""
        fehler = ""
        nachricht.text = ""
        adresse.text = da ? Backend.accountEmail() : ""
        offen = true
    }
    function bildHolen() {
        if (!da || bilder.length >= 5) return
        const bild = Backend.grabClipboardImage()
        if (bild.length > 0 && bilder.indexOf(bild) < 0) bilder = bilder.concat([bild])
    }
    function senden() {
        if (!da || zustand === "sendet") return
        const text = (betreff.length > 0 ? betreff + " " : "") + nachricht.text
        if (Backend.sendFeedback(text, adresse.text, bilder)) {
            zustand = "sendet"
            fehler = ""
        }
    }

    Connections {
        target: feedback.da ? Backend : null
        ignoreUnknownSignals: true
        function onFeedbackGesendet(n) {
            feedback.geliefert = n
            feedback.zustand = "gesendet"
        }
        function onFeedbackFehler(schluessel) {
            feedback.fehler = schluessel
            feedback.zustand = "fehler"
        }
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
        property bool gewaehlt: false
        signal gedrueckt()
        width: kText.implicitWidth + 28
        height: 34
        radius: 6
        opacity: aktiv ? 1 : 0.45
        color: gewaehlt ? theme.accent : (kMaus.containsMouse && aktiv ? theme.surface2 : "transparent")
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
                text: feedback.satz("feedback.titel")
                color: theme.text
                font.pixelSize: 18
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    objectName: "feedbackWahl"
                    model: feedback.wahl
                    delegate: Knopf {
                        required property var modelData
                        text: modelData.satz || ""
                        gewaehlt: feedback.betreff === modelData.betreff
                        onGedrueckt: feedback.betreff = gewaehlt ? "" : (modelData.betreff || "")
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 110
                radius: 6
                color: theme.bg
                border.color: theme.textMuted
                TextEdit {
                    id: nachricht
                    objectName: "feedbackText"
                    anchors { fill: parent; margins: 8 }
                    color: theme.text
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 13
                    Accessible.role: Accessible.EditableText
                    Accessible.name: feedback.satz("feedback.hinweis")
                }
                Text {
                    anchors { left: parent.left; top: parent.top; margins: 8 }
                    visible: nachricht.text.length === 0
                    text: feedback.satz("feedback.hinweis")
                    color: theme.textMuted
                    font.pixelSize: 13
                }
            }
            Rectangle {
                width: parent.width
                height: 34
                radius: 6
                color: theme.bg
                border.color: theme.textMuted
                TextInput {
                    id: adresse
                    objectName: "feedbackEmail"
                    anchors { fill: parent; margins: 8 }
                    color: theme.text
                    font.pixelSize: 13
                    clip: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: feedback.satz("feedback.email")
                }
                Text {
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter; margins: 8 }
                    visible: adresse.text.length === 0
                    text: feedback.satz("feedback.email")
                    color: theme.textMuted
                    font.pixelSize: 13
                }
            }
            Row {
                spacing: 8
                Knopf {
                    objectName: "feedbackBild"
                    text: feedback.satz("feedback.bild")
                    aktiv: feedback.bilder.length < 5
                    onGedrueckt: feedback.bildHolen()
                }
                Text {
                    objectName: "feedbackBilder"
                    height: 34
                    verticalAlignment: Text.AlignVCenter
                    visible: feedback.bilder.length > 0
                    text: feedback.satz("feedback.bilder").replace("{n}", feedback.bilder.length)
                    color: theme.textMuted
                    font.pixelSize: 12
                }
            }
            Text {
                objectName: "feedbackZustand"
                width: parent.width
                visible: text.length > 0
                text: feedback.zustand === "sendet" ? feedback.satz("feedback.sendet")
                      : feedback.zustand === "gesendet" ? feedback.satz("feedback.gesendet")
                      : feedback.zustand === "fehler" ? feedback.satz(feedback.fehler) : ""
                color: feedback.zustand === "fehler" ? "#E5484D" : theme.textMuted
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                spacing: 8
                Knopf {
                    objectName: "feedbackSenden"
                    text: feedback.satz("feedback.senden")
                    aktiv: nachricht.text.trim().length > 0 && feedback.zustand !== "sendet"
                           && feedback.zustand !== "gesendet"
                    onGedrueckt: feedback.senden()
                }
                Knopf {
                    objectName: "feedbackSchliessen"
                    text: feedback.satz("feedback.schliessen")
                    onGedrueckt: feedback.offen = false
                }
            }
        }
    }
}
