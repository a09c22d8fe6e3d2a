import QtQuick

// The small figure: a body in the chosen colour (or the design colour) and
// what it wears in its three compartments, in gold where that is allowed.
Item {
    id: figur
    property string farbe: ""
    property string designFarbe: "#3f7dff"
    property string brille: ""
    property string kappe: ""
    property string zeichen: ""
    // Bits 1 glasses, 2 cap, 4 sign.
    property int gold: 0
    property string beschreibung: ""
    readonly property color koerper: farbe !== "" ? farbe : designFarbe
    readonly property color gold_: "#e8b13a"
    readonly property color dunkel: "#1E222C"

    implicitWidth: 96
    implicitHeight: 96

    Rectangle {
        id: kopf
        width: figur.width * 0.7
        height: width
        radius: width / 2
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        color: figur.koerper

        Row {
            id: augen
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: kopf.height * 0.32 }
            spacing: kopf.width * 0.18
            Repeater {
                model: 2
                delegate: Rectangle {
                    width: kopf.width * 0.12
                    height: width
                    radius: width / 2
                    color: "white"
                }
            }
        }
        // Glasses: two rings over the eyes.
        Row {
            objectName: "figurBrille"
            visible: figur.brille !== ""
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: augen.verticalCenter }
            spacing: kopf.width * 0.06
            Repeater {
                model: 2
                delegate: Rectangle {
                    width: kopf.width * 0.24
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: Math.max(1, kopf.width * 0.04)
                    border.color: (figur.gold & 1) ? figur.gold_ : figur.dunkel
                }
            }
        }
        // The sign on the lower right.
        Rectangle {
            objectName: "figurZeichen"
            visible: figur.zeichen !== ""
            width: kopf.width * 0.22
            height: width
            radius: width / 2
            anchors { right: parent.right; bottom: parent.bottom; rightMargin: kopf.width * 0.1; bottomMargin: kopf.width * 0.1 }
            color: (figur.gold & 4) ? figur.gold_ : "white"
            border.color: figur.dunkel
        }
    }
    // The cap on top of the head.
    Rectangle {
        objectName: "figurKappe"
        visible: figur.kappe !== ""
        width: kopf.width * 0.62
        height: kopf.height * 0.22
        radius: height / 3
        anchors { horizontalCenter: kopf.horizontalCenter; bottom: kopf.top; bottomMargin: -height * 0.45 }
        color: (figur.gold & 2) ? figur.gold_ : figur.dunkel
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: beschreibung
}
