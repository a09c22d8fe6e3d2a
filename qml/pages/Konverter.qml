import QtQuick
import ".."

// The converter as a page of the main window: its tile, with room around it.
Item {
    KonverterKachel {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
    }
}
