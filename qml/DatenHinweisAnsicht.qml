import QtQuick

// The data notices of "DatenHinweise": one row per notice with its
// sentence and a close button; a closed notice never comes back.
Column {
    id: ansicht

    readonly property bool da: typeof DatenHinweise !== "undefined" && DatenHinweise !== null
    width: 480
    spacing: 6
    visible: da && DatenHinweise.anzahl > 0

    Repeater {
        model: ansicht.da ? DatenHinweise.hinweise : []
        delegate: Rectangle {
            required property var modelData
            width: ansicht.width
            height: Math.max(satz.implicitHeight, 24) + 16
            radius: 6
            color: modelData.art === "kaputt" ? "#fff3e0" : "#e3f2fd"
            Text {
                id: satz
                anchors.left: parent.left
                anchors.right: zu.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 8
                wrapMode: Text.WordWrap
                text: modelData.text
            }
            Text {
                id: zu
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 8
                text: "✕"
                MouseArea {
                    anchors.fill: parent
                    onClicked: DatenHinweise.schliessen(modelData.id)
                }
            }
        }
    }
}
