import QtQuick
import QtQuick.Controls

// The one-time sheet that asks the user to choose an avatar: it opens with
// a random figure for whoever has chosen nothing yet and closes for good
// with done or later. It stands beside the page rather than over it, so an
// error line or a rescued dictation stays within reach; the window holds it
// back while something else has to come first (the first-run set-up, the
// sign-in view).
Rectangle {
    id: blatt
    objectName: "avatarStartBlatt"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.avatarStartSchliessen === "function"
    property bool zurueckgehalten: false
    readonly property bool offen: da && Backend.avatarStartFaellig === true && !zurueckgehalten

    function t(key) { return da ? Backend.tr(key) : key }

    visible: offen
    onOffenChanged: if (offen) Backend.avatarStartZufall()
    Component.onCompleted: if (offen) Backend.avatarStartZufall()

    implicitWidth: 440
    implicitHeight: inhalt.implicitHeight + knoepfe.height + 44
    radius: 12
    color: "#0F1117"
    border.color: "#1E222C"

    Flickable {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: knoepfe.top; margins: 16 }
        contentHeight: inhalt.implicitHeight
        clip: true
        Column {
            id: inhalt
            width: parent.width
            spacing: 12
            Label { text: blatt.t("avatar.start.title"); font.pixelSize: 20; font.bold: true; color: "#EDF0F5" }
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                text: blatt.t("avatar.start.text")
                color: "#9AA1AC"
            }
            EigeneFigur { anchors.horizontalCenter: parent.horizontalCenter; width: 96; height: 96 }
            AvatarWahl { width: parent.width }
        }
    }
    // Done and later stay in view however far the choices scroll.
    Row {
        id: knoepfe
        anchors { left: parent.left; bottom: parent.bottom; margins: 16 }
        spacing: 8
        Button {
            objectName: "avatarStartFertig"
            text: blatt.t("avatar.start.done")
            highlighted: true
            onClicked: Backend.avatarStartSchliessen()
        }
        Button {
            objectName: "avatarStartSpaeter"
            text: blatt.t("avatar.start.later")
            onClicked: Backend.avatarStartSchliessen()
        }
    }
}
