import QtQuick
import QtQuick.Controls

// The buddy of the start page: one short line at a time, a fresh one when
// the page shows, after every new figure and on a click.
Label {
    id: zeile
    objectName: "buddyZeile"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.buddyLine === "function"
    function neu() { if (da) text = Backend.buddyLine() }

    wrapMode: Text.WordWrap
    color: "#EDF0F5"
    font.pixelSize: 15
    Component.onCompleted: neu()

    Connections {
        target: zeile.da ? Backend : null
        function onStatsChanged() { zeile.neu() }
    }
    MouseArea { anchors.fill: parent; onClicked: zeile.neu() }
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
