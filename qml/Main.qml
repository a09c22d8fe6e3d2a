import QtQuick
import QtQuick.Window

// The frameless main window. While a native chrome manages it (WinFenster.aktiv)
// Windows owns moving, resizing and the window state; otherwise the window
// moves and resizes itself through Qt.
Window {
    id: root
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    flags: Qt.Window | Qt.FramelessWindowHint
    color: theme.bg
    title: "Quorvel"

    // The page shown below the title bar, a file of the pages folder.
    property string page: ""
    readonly property bool nativ: typeof WinFenster !== "undefined" && WinFenster !== null && WinFenster.aktiv

    Theme { id: theme }

    Rectangle {
        id: titelleiste
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: theme.titlebar
        color: theme.surface

        MouseArea {
            anchors.fill: parent
            enabled: !root.nativ
            onPressed: root.startSystemMove()
            onDoubleClicked: root.visibility === Window.Maximized ? root.showNormal() : root.showMaximized()
        }

        // The way to an account, as long as the window has no page of its own for it.
        Rectangle {
            id: anmeldenKnopf
            objectName: "anmeldenKnopf"
            readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                                      && typeof Backend.loginEntryText === "function"
            visible: da
            width: anmeldenText.implicitWidth + 24
            height: theme.titlebar
            anchors { right: maxKnopf.left; top: parent.top }
            color: anmeldenMaus.containsMouse ? theme.surface2 : "transparent"
            Text { id: anmeldenText; anchors.centerIn: parent; text: anmeldenKnopf.da ? Backend.loginEntryText() : ""; color: theme.text; font.pixelSize: 13 }
            MouseArea { id: anmeldenMaus; anchors.fill: parent; hoverEnabled: true; onClicked: Backend.requestLogin() }
            Accessible.role: Accessible.Button
            Accessible.name: anmeldenText.text
            Accessible.onPressAction: Backend.requestLogin()
        }

        Rectangle {
            id: maxKnopf
            width: 46
            height: theme.titlebar
            anchors { right: parent.right; rightMargin: 46; top: parent.top }
            color: (root.nativ ? WinFenster.maxKnopfHover : maxMaus.containsMouse) ? theme.surface2 : "transparent"

            function melden() {
                if (typeof WinFenster === "undefined" || WinFenster === null) return
                var p = maxKnopf.mapToItem(null, 0, 0)
                WinFenster.setMaxKnopf(p.x, p.y, maxKnopf.width, maxKnopf.height)
            }
            onXChanged: melden()
            onWidthChanged: melden()
            Component.onCompleted: melden()

            MouseArea {
                id: maxMaus
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.nativ ? WinFenster.umschalten()
                                      : (root.visibility === Window.Maximized ? root.showNormal() : root.showMaximized())
            }
        }
    }

    Loader {
        id: seite
        anchors { left: parent.left; right: parent.right; top: titelleiste.bottom; bottom: parent.bottom }
        source: root.page.length > 0 ? Qt.resolvedUrl("pages/" + root.page + ".qml") : ""
    }

    component KartenKnopf: Rectangle {
        id: knopf
        property string text: ""
        signal gedrueckt()
        width: knopfText.implicitWidth + 24
        height: 32
        radius: 6
        color: knopfMaus.containsMouse ? theme.surface2 : "transparent"
        border.color: theme.textMuted
        Text { id: knopfText; anchors.centerIn: parent; text: knopf.text; color: theme.text; font.pixelSize: 13 }
        MouseArea { id: knopfMaus; anchors.fill: parent; hoverEnabled: true; onClicked: knopf.gedrueckt() }
        Accessible.role: Accessible.Button
        Accessible.name: knopf.text
        Accessible.onPressAction: knopf.gedrueckt()
    }

    // The latest dictation that did not arrive: its recording is kept, and
    // the card offers the way back to its text.
    Rectangle {
        id: rettungsKarte
        readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                                  && Backend.geretteteAufnahmen !== undefined
        readonly property var karte: da && Backend.geretteteAufnahmen.length > 0 ? Backend.geretteteAufnahmen[0] : null
        readonly property var texte: karte ? Backend.rettungTexte() : ({})
        visible: karte !== null
        anchors { left: parent.left; right: parent.right; top: titelleiste.bottom; margins: 16 }
        height: rettungsZeile.implicitHeight + 24
        radius: 8
        color: theme.surface
        Row {
            id: rettungsZeile
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            spacing: 12
            Text {
                width: parent.width - verlaufKnopf.width - parent.spacing
                       - (erneutKnopf.visible ? erneutKnopf.width + parent.spacing : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: rettungsKarte.texte.karte || ""
                color: theme.text
                wrapMode: Text.WordWrap
                font.pixelSize: 14
            }
            KartenKnopf {
                id: erneutKnopf
                // A recording that may have been typed in part is never typed again blindly.
                visible: rettungsKarte.karte !== null && !rettungsKarte.karte.retryUnsafe
                text: rettungsKarte.texte.erneut || ""
                onGedrueckt: Backend.rettungErneut(rettungsKarte.karte.pfad)
            }
            KartenKnopf {
                id: verlaufKnopf
                text: rettungsKarte.texte.verlauf || ""
                onGedrueckt: Backend.rettungInVerlauf(rettungsKarte.karte.pfad)
            }
        }
    }

    // Edges and corners resize the window where no native chrome does.
    Repeater {
        model: [
            { edges: Qt.LeftEdge, x: 0, y: theme.corner, w: theme.edge, h: -2 * theme.corner },
            { edges: Qt.RightEdge, x: -theme.edge, y: theme.corner, w: theme.edge, h: -2 * theme.corner },
            { edges: Qt.TopEdge, x: theme.corner, y: 0, w: -2 * theme.corner, h: theme.edge },
            { edges: Qt.BottomEdge, x: theme.corner, y: -theme.edge, w: -2 * theme.corner, h: theme.edge },
            { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: theme.corner, h: theme.corner },
            { edges: Qt.RightEdge | Qt.TopEdge, x: -theme.corner, y: 0, w: theme.corner, h: theme.corner },
            { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: -theme.corner, w: theme.corner, h: theme.corner },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: -theme.corner, y: -theme.corner, w: theme.corner, h: theme.corner }
        ]
        delegate: MouseArea {
            required property var modelData
            enabled: !root.nativ && root.visibility !== Window.Maximized
            x: modelData.x < 0 ? root.width + modelData.x : modelData.x
            y: modelData.y < 0 ? root.height + modelData.y : modelData.y
            width: modelData.w <= 0 ? root.width + modelData.w : modelData.w
            height: modelData.h <= 0 ? root.height + modelData.h : modelData.h
            onPressed: root.startSystemResize(modelData.edges)
        }
    }

    // The legal step stands over everything else until it is done.
    Rechtsmaske { anchors.fill: parent }
}
