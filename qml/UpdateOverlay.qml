import QtQuick
import QtQuick.Window

// The update overlay over the main window while an update is applied. In
// its hand-over state (installing, restarting) the bars, numbers and the
// explanation fade out (`weg` runs to 1) and only the ring and the status
// sentence stay; the native update display then shows a photograph of
// `uebergabeRest` (all but ring and sentence) in the window's place.
Item {
    id: overlay
    objectName: "updateApplyOverlay"

    // What the running update says: its phase ("download", "install",
    // "restart", "error" or empty) and percentage.
    property string phase: ""
    property int prozent: 0
    property string titel: ""
    property string satz: ""
    property string satzNeustart: ""
    // While true, the overlay appears and changes state without fading.
    property bool sofort: false
    // The clock the hand-over reads the stamp on: an object with an
    // invokable monotonMs(); none leaves the stamp at 0.
    property var uhr: null
    // A failed update: its message, the way back into the program and,
    // after repeated failures of a mandatory update, the escape to a manual
    // installation.
    property string fehler: ""
    property bool ausweg: false
    property string fehlerTitel: ""
    property string zurueckText: ""
    property string auswegText: ""
    readonly property bool gescheitert: phase === "error"
    signal zurueck()
    signal ausweichen()

    readonly property bool uebergabe: phase === "install" || phase === "restart"
    readonly property bool imBild: visible && opacity > 0
    property real weg: 0
    property alias uebergabeRest: rest
    // The ring's clock in ms and when it last advanced (monotonic ms).
    property real kreisZeit: 0
    property real kreisStempel: 0

    readonly property color grund: "#07080d"
    readonly property color satzFarbe: "#e8eaf2"

    onUebergabeChanged: wegAnim.neu()
    Component.onCompleted: wegAnim.neu()

    NumberAnimation {
        id: wegAnim
        target: overlay
        property: "weg"
        duration: 350
        function neu() {
            stop()
            var ziel = overlay.uebergabe ? 1 : 0
            if (overlay.sofort) { overlay.weg = ziel; return }
            to = ziel
            start()
        }
    }

    // The values the hand-over writes beside the photograph, in the
    // window's physical pixels where it says so.
    function uebergabeDaten() {
        // A window has no pixel ratio property of its own: the screen's.
        var dpr = overlay.Screen.devicePixelRatio > 0 ? overlay.Screen.devicePixelRatio : 1
        var mitte = kreis.mapToItem(null, kreis.width / 2, kreis.height / 2)
        var s = satzText.mapToItem(overlay, 0, 0)
        return {
            grund: overlay.grund.toString(),
            ringMitteX: Math.round(mitte.x * dpr),
            ringMitteY: Math.round(mitte.y * dpr),
            ringRadius: kreis.width / 2 * dpr,
            ringZeit: kreis.zeit,
            ringDaza: kreis.linie * dpr,
            satzX: s.x,
            satzY: s.y,
            satzB: satzText.width,
            satzH: satzText.height,
            satzText: overlay.satz,
            satzNeustart: overlay.satzNeustart,
            satzPx: satzText.font.pixelSize,
            satzFarbe: overlay.satzFarbe.toString()
        }
    }

    Rectangle { anchors.fill: parent; color: overlay.grund }

    // Everything but ring and sentence; it covers the overlay from its
    // top-left corner.
    Item {
        id: rest
        objectName: "uebergabeRest"
        x: 0
        y: 0
        width: overlay.width
        height: overlay.height
        Rectangle { anchors.fill: parent; color: overlay.grund }
        Column {
            id: balken
            objectName: "updateBalken"
            opacity: 1 - overlay.weg
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.verticalCenter; topMargin: 110 }
            width: Math.min(420, parent.width - 48)
            spacing: 10
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.titel
                color: overlay.satzFarbe
                font.pixelSize: 18
                wrapMode: Text.WordWrap
            }
            Rectangle {
                width: parent.width
                height: 4
                radius: 2
                color: "#262a36"
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(100, overlay.prozent)) / 100
                    height: parent.height
                    radius: 2
                    color: "#7c8cff"
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.prozent + " %"
                color: "#9aa0b4"
                font.pixelSize: 13
            }
        }
    }

    // A plain light ring; its phase follows `zeit`.
    Item {
        id: kreis
        objectName: "updateKreis"
        property real zeit: overlay.kreisZeit
        property real linie: 3
        width: 96
        height: 96
        anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter; verticalCenterOffset: -24 }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: "#262a36"
            border.width: kreis.linie
        }
        Rectangle {
            width: 14
            height: 14
            radius: 7
            color: "#7c8cff"
            x: kreis.width / 2 + (kreis.width / 2 - kreis.linie) * Math.cos(kreis.zeit / 1200 * 2 * Math.PI) - width / 2
            y: kreis.height / 2 + (kreis.height / 2 - kreis.linie) * Math.sin(kreis.zeit / 1200 * 2 * Math.PI) - height / 2
        }
    }

    Text {
        id: satzText
        objectName: "updateSatz"
        anchors { horizontalCenter: parent.horizontalCenter; top: kreis.bottom; topMargin: 28 }
        width: Math.min(520, overlay.width - 48)
        horizontalAlignment: Text.AlignHCenter
        text: overlay.phase === "restart" && overlay.satzNeustart.length > 0 ? overlay.satzNeustart : overlay.satz
        color: overlay.satzFarbe
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }

    component Knopf: Rectangle {
        id: k
        property string text: ""
        signal gedrueckt()
        width: kText.implicitWidth + 28
        height: 34
        radius: 6
        color: kMaus.containsMouse ? "#262a36" : "transparent"
        border.color: "#9aa0b4"
        Text { id: kText; anchors.centerIn: parent; text: k.text; color: overlay.satzFarbe; font.pixelSize: 13 }
        MouseArea { id: kMaus; anchors.fill: parent; hoverEnabled: true; onClicked: k.gedrueckt() }
        Accessible.role: Accessible.Button
        Accessible.name: k.text
        Accessible.onPressAction: k.gedrueckt()
    }

    // The failure over everything else, with its ways out.
    Rectangle {
        objectName: "updateFehler"
        anchors.fill: parent
        visible: overlay.gescheitert
        color: overlay.grund
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            width: Math.min(460, overlay.width - 48)
            spacing: 12
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.fehlerTitel
                color: overlay.satzFarbe
                font.pixelSize: 18
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "updateFehlerText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.fehler
                visible: text.length > 0
                color: "#9aa0b4"
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Knopf { objectName: "updateZurueck"; text: overlay.zurueckText; onGedrueckt: overlay.zurueck() }
                Knopf {
                    objectName: "updateAusweg"
                    visible: overlay.ausweg
                    text: overlay.auswegText
                    onGedrueckt: overlay.ausweichen()
                }
            }
        }
    }

    // The ring's clock runs while the overlay is in view, stamped on the
    // hand-over's own clock.
    Timer {
        interval: 16
        repeat: true
        running: overlay.imBild
        onTriggered: {
            overlay.kreisZeit += interval
            overlay.kreisStempel = overlay.uhr && typeof overlay.uhr.monotonMs === "function" ? overlay.uhr.monotonMs() : 0
        }
    }
}
