import QtQuick
import Quorvel.Vorschau 1.0

// The live picture of the screen a session is about to record: the painted
// preview with rounded corners, faded in when its first frame arrives, and
// in front of a placeholder that says why there is no picture. A failure
// tints the placeholder, so it is never mistaken for a dark screen.
Item {
    id: vorschau

    property alias bildschirm: bild.bildschirm
    property alias aktiv: bild.aktiv
    property alias bilderProSekunde: bild.bilderProSekunde
    property alias fuellmodus: bild.fuellmodus
    property alias abdeckFarbe: bild.abdeckFarbe
    property real radius: 8
    property color grundFarbe: "#12141c"
    property color fehlerFarbe: "#3a1c22"
    property color textFarbe: "#8a8fa3"
    readonly property alias status: bild.status
    readonly property alias grund: bild.grund
    readonly property alias hatBild: bild.hatBild
    readonly property string hinweis: {
        if (bild.status === "laeuft") return ""
        if (bild.status === "fehler")
            return bild.grund === "abgestuerzt" ? qsTr("Vorschau angehalten") : qsTr("Bildschirm nicht lesbar")
        if (bild.grund === "gesperrt") return qsTr("Bildschirm gesperrt")
        if (bild.grund === "weg") return qsTr("Bildschirm nicht gefunden")
        return qsTr("Vorschau pausiert")
    }

    signal bildschirmWeg()

    Rectangle {
        objectName: "platzhalter"
        anchors.fill: parent
        radius: vorschau.radius
        color: bild.status === "fehler" ? vorschau.fehlerFarbe : vorschau.grundFarbe
        visible: !bild.hatBild || bild.opacity < 1

        Text {
            objectName: "hinweis"
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vorschau.hinweis
            color: vorschau.textFarbe
            font.pixelSize: 13
        }
    }

    BildschirmVorschauDaza {
        id: bild
        objectName: "bild"
        anchors.fill: parent
        radius: vorschau.radius
        opacity: hatBild ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        onBildschirmWeg: vorschau.bildschirmWeg()
    }
}
