import QtQuick
import QtQuick.Controls
import "../avatar"

// The avatar page: the own figure as the others see it in the ranking, and
// its colour and parts.
Item {
    id: seite
    objectName: "avatarSeite"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.avatarTeilSetzen === "function"
    function t(key) { return da ? Backend.tr(key) : key }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 12
            Label { text: seite.t("avatar.title"); font.pixelSize: 22; font.bold: true }
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                text: seite.t("avatar.hint")
            }
            EigeneFigur { width: 120; height: 120 }
            AvatarWahl { width: parent.width }
        }
    }
}
