import QtQuick
import QtQuick.Window
import ".."

// The voice-notes dashboard in a window of its own. Windows maximises it
// through the native chrome; the window moves itself.
Window {
    id: root
    width: 960
    height: 640
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "Quorvel"

    signal maxUmschalten()
    property bool maxFrei: true
    // x, y, width, height of the maximise button in window coordinates.
    property var maxKnopf: [knopf.x, knopf.y, knopf.width, knopf.height]
    property bool maxHover: false
    // Set when the window took the main window's place.
    property bool lageAngewandt: false

    Theme { id: theme }
    color: theme.bg

    MouseArea {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: theme.titlebar
        onPressed: root.startSystemMove()
    }

    Rectangle {
        id: knopf
        x: root.width - 92
        y: 0
        width: 46
        height: theme.titlebar
        color: root.maxHover ? theme.surface2 : "transparent"

        MouseArea {
            anchors.fill: parent
            onClicked: root.maxUmschalten()
        }
    }
}
