import QtQuick
import QtQuick.Controls

// The text page: the writing styles as cards, each with its sample, and
// what the post-processing makes of a sentence, stage by stage:
// punctuation, then the chosen style, then the dictionary. The dictionary
// stage works on the dictionary as the dictionary page holds it
// (`woerterbuch`), so unsaved edits show too.
Item {
    id: seite
    objectName: "text"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.previewPunctText === "function"
    readonly property var stile: da ? Backend.stylePresets : []
    readonly property string stil: da ? Backend.stylePreset : ""
    // The dictionary page's value; without one the stage changes nothing.
    property var woerterbuch: ({})
    // The switches of the punctuation stage as the page shows them; keys
    // it does not hold come from the saved settings.
    property var zeichensetzung: ({})
    property string satz: t("style.sample")

    readonly property string nachZeichen: da ? Backend.previewPunctText(zeichensetzung, satz) : ""
    readonly property string nachStil: da ? Backend.styleSampleOf(stil, nachZeichen) : ""
    readonly property string nachWoerterbuch: da ? Backend.previewDictText(woerterbuch, nachStil) : ""

    function t(key) { return da ? Backend.tr(key) : key }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 10

            Label { text: seite.t("text.styles"); font.pixelSize: 22; font.bold: true }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: seite.stile
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "stil_" + modelData.id
                        width: 240
                        height: karte.implicitHeight + 20
                        radius: 8
                        color: "#13161E"
                        border.width: 2
                        border.color: seite.stil === modelData.id ? "#1B4DFF" : "#1E222C"
                        Column {
                            id: karte
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                            spacing: 4
                            Label { text: modelData.name || ""; font.bold: true; color: "#EDF0F5" }
                            Label { text: modelData.desc || ""; wrapMode: Text.WordWrap; width: parent.width; color: "#9AA1AC" }
                            Label { text: modelData.sample || ""; wrapMode: Text.WordWrap; width: parent.width; color: "#EDF0F5" }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: Backend.setStylePreset(modelData.id)
                        }
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.name || ""
                        Accessible.checked: seite.stil === modelData.id
                        Accessible.onPressAction: Backend.setStylePreset(modelData.id)
                    }
                }
            }

            Label { text: seite.t("text.preview"); font.pixelSize: 18; font.bold: true }
            TextField {
                objectName: "textSatz"
                width: parent.width
                text: seite.satz
                onTextEdited: seite.satz = text
            }
            Repeater {
                model: [
                    { name: "vorschauZeichen", titel: "text.preview.punct", wert: seite.nachZeichen },
                    { name: "vorschauStil", titel: "text.preview.style", wert: seite.nachStil },
                    { name: "vorschauWoerterbuch", titel: "text.preview.dict", wert: seite.nachWoerterbuch }
                ]
                delegate: Column {
                    required property var modelData
                    width: spalte.width
                    Label { text: seite.t(modelData.titel); color: "#9AA1AC" }
                    Label {
                        objectName: modelData.name
                        text: modelData.wert
                        wrapMode: Text.WordWrap
                        width: parent.width
                    }
                }
            }
        }
    }
}
