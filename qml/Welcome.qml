import QtQuick
import QtQuick.Window

// The welcome window: sign-in, legal terms, set-up and tutorial before the
// main window exists. A second root of the main window's engine.
Window {
    id: root
    width: 940
    height: 620
    minimumWidth: 860
    minimumHeight: 560
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "Quorvel"

    // A non-empty hint shows the set-up steps with it.
    property string setupHint: ""

    Theme { id: theme }
    color: theme.bg

    MouseArea {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: theme.titlebar
        onPressed: root.startSystemMove()
    }

    Text {
        anchors.centerIn: parent
        visible: root.setupHint.length > 0
        text: root.setupHint
        color: theme.text
        wrapMode: Text.WordWrap
        width: parent.width - 80
    }

    // The legal step stands over everything else until it is done.
    Rechtsmaske { anchors.fill: parent }
}
