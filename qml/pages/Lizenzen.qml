import QtQuick
import QtQuick.Controls

// The licence board: who made each model and component this program ships,
// under which licence, and how the work was changed; the full licence text
// read from the licence folder, that folder in the file manager, and the
// licence page in the browser.
Item {
    id: seite
    objectName: "lizenzen"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.lizenzen === "function"
    property var eintraege: []
    property string offenesKuerzel: ""
    property string lizenzText: ""
    property bool ordnerDa: false

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function gruppe(name) {
        var aus = []
        for (var i = 0; i < eintraege.length; ++i)
            if (eintraege[i].gruppe === name)
                aus.push(eintraege[i])
        return aus
    }
    function zeigeText(kuerzel) {
        offenesKuerzel = kuerzel
        lizenzText = da ? Backend.lizenzText(kuerzel) : ""
    }

    Component.onCompleted: {
        if (!da)
            return
        var liste = Backend.lizenzen()
        eintraege = Array.isArray(liste) ? liste : []
        ordnerDa = Backend.lizenzOrdner() !== ""
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 10

            Label { text: seite.t("lic.title"); font.pixelSize: 22; font.bold: true }
            Row {
                spacing: 8
                Button {
                    objectName: "lizenzOrdner"
                    visible: seite.ordnerDa
                    text: seite.t("lic.folder")
                    onClicked: Backend.lizenzOrdnerOeffnen()
                }
                Button {
                    objectName: "hinweiseZeigen"
                    visible: seite.ordnerDa
                    text: seite.t("lic.notices")
                    onClicked: seite.zeigeText("NOTICE")
                }
            }

            Repeater {
                model: [{ name: "modelle", titel: "lic.models" }, { name: "software", titel: "lic.software" }]
                delegate: Column {
                    required property var modelData
                    width: spalte.width
                    spacing: 6
                    Label { text: seite.t(modelData.titel); font.pixelSize: 18; font.bold: true }
                    Repeater {
                        model: seite.gruppe(modelData.name)
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            width: spalte.width
                            height: eintrag.implicitHeight + 16
                            radius: 6
                            color: "#13161E"
                            Column {
                                id: eintrag
                                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                                spacing: 2
                                Label { text: modelData.name || ""; font.bold: true; color: "#EDF0F5" }
                                Label {
                                    text: (modelData.urheber || "") + " · " + (modelData.lizenz || "")
                                    color: "#9AA1AC"
                                }
                                Label {
                                    visible: (modelData.bearbeitung || "") !== ""
                                    text: seite.tv("lic.modified", { wie: modelData.bearbeitung || "" })
                                    color: "#9AA1AC"
                                }
                                Row {
                                    spacing: 8
                                    Button {
                                        objectName: "lizenzText_" + modelData.gruppe + "_" + index
                                        visible: seite.ordnerDa
                                        text: seite.t("lic.text")
                                        onClicked: seite.zeigeText(modelData.lizenz)
                                    }
                                    Button {
                                        visible: (modelData.url || "") !== ""
                                        text: seite.t("lic.page")
                                        onClicked: Backend.lizenzUrlOeffnen(modelData.url)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Label {
                visible: seite.offenesKuerzel !== ""
                text: seite.offenesKuerzel
                font.bold: true
            }
            Label {
                objectName: "lizenzVolltext"
                visible: seite.offenesKuerzel !== ""
                text: seite.lizenzText !== "" ? seite.lizenzText : seite.t("lic.text_missing")
                wrapMode: Text.WordWrap
                width: parent.width
                textFormat: Text.PlainText
            }
        }
    }
}
