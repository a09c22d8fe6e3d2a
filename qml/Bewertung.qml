import QtQuick

// The rating of one dictation: good or not, an optional comment, the
// consent to send it, and a retry by the AI correction where offered. It
// lies over the window while the review holds a dictation.
Rectangle {
    id: bewertung
    objectName: "bewertungDialog"

    readonly property var review: typeof Backend !== "undefined" && Backend !== null
                                  && Backend.dictationReview !== undefined ? Backend.dictationReview : null
    readonly property var d: review ? review.data : ({})
    readonly property bool offen: d.open === true
    property string wahl: ""
    property bool einverstanden: false

    function satz(key) {
        return typeof Backend !== "undefined" && Backend !== null && typeof Backend.satz === "function"
               ? Backend.satz(key) : key
    }
    // The sentence for an error code of the report or the retry.
    function fehlerSatz() {
        if (!d.error) return ""
        var bekannt = ["invalid", "secret", "too_long", "account", "unavailable", "network", "cancelled"]
        return satz("review.error." + (bekannt.indexOf(d.error) >= 0 ? d.error : "other"))
    }

    onOffenChanged: {
        if (offen) {
            wahl = d.rating || ""
            einverstanden = false
            kommentar.text = ""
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
                text: bewertung.satz("review.title")
                color: theme.text
                font.pixelSize: 18
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: bewertung.satz("review.original") + "\n" + (bewertung.d.original || "")
                color: theme.textMuted
                wrapMode: Text.WordWrap
                font.pixelSize: 13
            }
            Text {
                width: parent.width
                text: bewertung.satz("review.result") + "\n" + (bewertung.d.result || "")
                color: theme.text
                wrapMode: Text.WordWrap
                font.pixelSize: 13
            }
            Row {
                spacing: 8
                Knopf {
                    objectName: "bewertungGut"
                    text: bewertung.satz("review.good")
                    gewaehlt: bewertung.wahl === "good"
                    onGedrueckt: bewertung.wahl = "good"
                }
                Knopf {
                    objectName: "bewertungSchlecht"
                    text: bewertung.satz("review.bad")
                    gewaehlt: bewertung.wahl === "bad"
                    onGedrueckt: bewertung.wahl = "bad"
                }
                Knopf {
                    objectName: "bewertungErneut"
                    visible: bewertung.review !== null && bewertung.review.canRetry === true
                    aktiv: bewertung.d.retrying !== true && bewertung.d.sending !== true
                    text: bewertung.satz(bewertung.d.retrying === true ? "review.retrying" : "review.retry")
                    onGedrueckt: bewertung.review.retry(bewertung.d.original || "")
                }
            }
            Rectangle {
                width: parent.width
                height: 70
                radius: 6
                color: theme.bg
                border.color: theme.textMuted
                TextEdit {
                    id: kommentar
                    objectName: "bewertungKommentar"
                    anchors { fill: parent; margins: 8 }
                    color: theme.text
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 13
                    Accessible.role: Accessible.EditableText
                    Accessible.name: bewertung.satz("review.comment")
                }
                Text {
                    anchors { left: parent.left; top: parent.top; margins: 8 }
                    visible: kommentar.text.length === 0
                    text: bewertung.satz("review.comment")
                    color: theme.textMuted
                    font.pixelSize: 13
                }
            }
            Row {
                spacing: 8
                Rectangle {
                    objectName: "bewertungEinverstanden"
                    width: 18
                    height: 18
                    radius: 3
                    border.color: theme.textMuted
                    color: bewertung.einverstanden ? theme.accent : "transparent"
                    MouseArea { anchors.fill: parent; onClicked: bewertung.einverstanden = !bewertung.einverstanden }
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: bewertung.satz("review.consent")
                    Accessible.checkable: true
                    Accessible.checked: bewertung.einverstanden
                    Accessible.onToggleAction: bewertung.einverstanden = !bewertung.einverstanden
                    Accessible.onPressAction: bewertung.einverstanden = !bewertung.einverstanden
                }
                Text {
                    width: inhalt.width - 26
                    text: bewertung.satz("review.consent")
                    color: theme.text
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                }
            }
            Text {
                objectName: "bewertungZustand"
                width: parent.width
                visible: text.length > 0
                text: bewertung.d.sending === true ? bewertung.satz("review.sending")
                      : bewertung.d.sent === true ? bewertung.satz("review.sent")
                      : bewertung.fehlerSatz()
                color: bewertung.d.error ? "#E5484D" : theme.textMuted
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                spacing: 8
                Knopf {
                    objectName: "bewertungSenden"
                    text: bewertung.satz("review.send")
                    aktiv: bewertung.wahl.length > 0 && bewertung.einverstanden && bewertung.d.sending !== true
                           && bewertung.d.sent !== true && bewertung.d.retrying !== true
                    onGedrueckt: bewertung.review.submit(bewertung.wahl, bewertung.d.original || "",
                                                         bewertung.d.result || "", kommentar.text, bewertung.einverstanden)
                }
                Knopf {
                    objectName: "bewertungSchliessen"
                    text: bewertung.satz("review.close")
                    onGedrueckt: bewertung.review.close()
                }
            }
        }
    }
}
