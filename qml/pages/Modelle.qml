import QtQuick
import QtQuick.Controls

// The models sub-page of the settings: every speech model of the catalogue
// with its state, size, memory need and licence, where it was found, and,
// only when this machine surely cannot take it, the sentence that says why.
// The page only reads.
Item {
    id: seite
    objectName: "modelle"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.modelleUebersicht === "function"
    property var zeilen: []

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function statusText(status) {
        return status === "bereit" ? t("models.status.ready")
             : status === "fehlt" ? t("models.status.missing") : t("models.status.incomplete")
    }
    function lesen() {
        var liste = da ? Backend.modelleUebersicht() : []
        zeilen = Array.isArray(liste) ? liste : []
    }

    Component.onCompleted: lesen()

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 10

            Label { text: seite.t("models.title"); font.pixelSize: 22; font.bold: true }
            Label {
                visible: seite.zeilen.length > 0
                text: seite.zeilen.length > 0
                      ? seite.tv("models.machine", { ram: seite.zeilen[0].ram_gesamt_gb || 0,
                                                      disk: seite.zeilen[0].platte_frei_gb || 0 })
                      : ""
                color: "#9AA1AC"
            }
            Label { visible: seite.zeilen.length === 0; text: seite.t("models.none") }
            Repeater {
                objectName: "modellZeilen"
                model: seite.zeilen
                delegate: Rectangle {
                    required property var modelData
                    width: spalte.width
                    height: inhalt.implicitHeight + 20
                    radius: 8
                    color: "#13161E"
                    Column {
                        id: inhalt
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                        spacing: 4
                        Label {
                            text: (modelData.name || modelData.id || "") + " · " + seite.statusText(modelData.status)
                            font.bold: true
                            color: "#EDF0F5"
                        }
                        Label {
                            text: seite.tv("models.figures", { groesse: modelData.groesse_gb || 0,
                                                               ram: modelData.ram_gb || 0 })
                                  + (modelData.geschaetzt ? " " + seite.t("models.estimated") : "")
                                  + " · " + (modelData.lizenz || "")
                            color: "#9AA1AC"
                        }
                        Label {
                            objectName: "modellGrund"
                            visible: text !== ""
                            text: modelData.grund || ""
                            color: "#f9a825"
                            wrapMode: Text.WordWrap
                            width: parent.width
                        }
                        Repeater {
                            model: modelData.orte || []
                            delegate: Label {
                                required property var modelData
                                text: (modelData.wo === "gemeinsam" ? seite.t("models.place.shared")
                                                                     : seite.t("models.place.own"))
                                      + ": " + (modelData.pfad || "")
                                elide: Text.ElideMiddle
                                width: inhalt.width
                                color: "#9AA1AC"
                            }
                        }
                        Button {
                            visible: (modelData.lizenz_url || "") !== ""
                            text: seite.t("lic.page")
                            onClicked: Backend.lizenzUrlOeffnen(modelData.lizenz_url)
                        }
                    }
                }
            }
        }
    }
}
