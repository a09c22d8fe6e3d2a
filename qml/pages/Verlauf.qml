import QtQuick
import QtQuick.Controls

// The history page: the dictations kept on this PC, newest first, their
// export to a file, and the trash with what was deleted. Deleting moves an
// entry into the trash; only the trash deletes for good.
Item {
    id: seite
    objectName: "verlauf"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.restoreTrashItem === "function"
    readonly property var eintraege: da ? Backend.historyItems : []
    readonly property var papierkorb: da ? Backend.trashItems : []
    readonly property bool ausfuehrlich: da && Backend.historyDetailed === true
    property bool papierkorbOffen: false
    property string exportPfad: ""
    property string exportSatz: ""

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function exportieren(fmt) {
        if (!da)
            return
        exportPfad = Backend.exportHistory(fmt)
        exportSatz = exportPfad !== "" ? tv("hist.exported", { pfad: exportPfad }) : t("hist.export_none")
    }
    // Opening the history is a one-time marker of the badges.
    Component.onCompleted: if (da) Backend.merkeVerlaufGeoeffnet()

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 10

            Row {
                spacing: 8
                Button {
                    objectName: "verlaufReiter"
                    text: seite.t("hist.title")
                    checkable: true
                    checked: !seite.papierkorbOffen
                    onClicked: seite.papierkorbOffen = false
                }
                Button {
                    objectName: "papierkorbReiter"
                    text: seite.t("hist.trash") + " (" + seite.papierkorb.length + ")"
                    checkable: true
                    checked: seite.papierkorbOffen
                    onClicked: seite.papierkorbOffen = true
                }
            }

            // -- The history itself.
            Column {
                visible: !seite.papierkorbOffen
                width: parent.width
                spacing: 8

                Row {
                    spacing: 8
                    CheckBox {
                        objectName: "verlaufAusfuehrlich"
                        text: seite.t("hist.detailed")
                        checked: seite.ausfuehrlich
                        enabled: seite.da
                        onToggled: Backend.setHistoryDetailed(checked)
                    }
                    Button {
                        objectName: "verlaufLeeren"
                        text: seite.t("hist.clear")
                        enabled: seite.da && seite.eintraege.length > 0
                        onClicked: Backend.clearHistory()
                    }
                }
                Row {
                    spacing: 8
                    Label { anchors.verticalCenter: parent.verticalCenter; text: seite.t("hist.export") }
                    Repeater {
                        model: [{ fmt: "txt", name: "TXT" }, { fmt: "csv", name: "CSV" }, { fmt: "md", name: "Markdown" }]
                        delegate: Button {
                            required property var modelData
                            objectName: "export_" + modelData.fmt
                            text: modelData.name
                            enabled: seite.da && seite.eintraege.length > 0
                            onClicked: seite.exportieren(modelData.fmt)
                        }
                    }
                }
                Row {
                    visible: seite.exportSatz !== ""
                    spacing: 8
                    Label {
                        objectName: "exportSatz"
                        anchors.verticalCenter: parent.verticalCenter
                        text: seite.exportSatz
                    }
                    Button {
                        visible: seite.exportPfad !== ""
                        text: seite.t("hist.show_folder")
                        onClicked: Backend.openContainingFolder(seite.exportPfad)
                    }
                }
                Label {
                    visible: seite.eintraege.length === 0
                    text: seite.t("hist.empty")
                }
                Repeater {
                    objectName: "verlaufListe"
                    model: seite.papierkorbOffen ? [] : seite.eintraege
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        width: spalte.width
                        height: eintragZeile.implicitHeight + 16
                        radius: 6
                        color: "#13161E"
                        Row {
                            id: eintragZeile
                            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                            spacing: 10
                            Label {
                                width: 110
                                text: (modelData.day || "") + " " + (modelData.time || "")
                                color: "#9AA1AC"
                            }
                            Label {
                                width: parent.width - 110 - 90 - loeschen.width - 3 * parent.spacing
                                text: seite.ausfuehrlich ? (modelData.full || "") : (modelData.text || "")
                                wrapMode: Text.WordWrap
                                maximumLineCount: seite.ausfuehrlich ? 1000 : 2
                                elide: Text.ElideRight
                                color: "#EDF0F5"
                            }
                            Label {
                                width: 90
                                text: seite.tv("hist.words", { n: modelData.words || 0 })
                                color: "#9AA1AC"
                            }
                            Button {
                                id: loeschen
                                objectName: "loeschen_" + index
                                text: seite.t("hist.delete")
                                onClicked: Backend.deleteHistoryItem(modelData.ts)
                            }
                        }
                    }
                }
            }

            // -- The trash.
            Column {
                visible: seite.papierkorbOffen
                width: parent.width
                spacing: 8

                Row {
                    spacing: 8
                    Button {
                        objectName: "papierkorbAlleZurueck"
                        text: seite.t("hist.restore_all")
                        enabled: seite.da && seite.papierkorb.length > 0
                        onClicked: Backend.restoreAllTrash()
                    }
                    Button {
                        objectName: "papierkorbLeeren"
                        text: seite.t("hist.empty_trash")
                        enabled: seite.da && seite.papierkorb.length > 0
                        onClicked: Backend.emptyTrash()
                    }
                }
                Label {
                    visible: seite.papierkorb.length === 0
                    text: seite.t("hist.trash_empty")
                }
                Repeater {
                    model: seite.papierkorbOffen ? seite.papierkorb : []
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        width: spalte.width
                        height: korbZeile.implicitHeight + 16
                        radius: 6
                        color: "#13161E"
                        Row {
                            id: korbZeile
                            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                            spacing: 10
                            Label {
                                width: 110
                                text: (modelData.day || "") + " " + (modelData.time || "")
                                color: "#9AA1AC"
                            }
                            Label {
                                width: parent.width - 110 - zurueck.width - endgueltig.width - 3 * parent.spacing
                                text: modelData.text || ""
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: "#EDF0F5"
                            }
                            Button {
                                id: zurueck
                                objectName: "zurueck_" + index
                                text: seite.t("hist.restore")
                                onClicked: Backend.restoreTrashItem(modelData.ts)
                            }
                            Button {
                                id: endgueltig
                                objectName: "endgueltig_" + index
                                text: seite.t("hist.delete_forever")
                                onClicked: Backend.deleteTrashItem(modelData.ts)
                            }
                        }
                    }
                }
            }
        }
    }
}
