import QtQuick
import QtQuick.Controls

// The dictionary page: replacements (what was heard, what to write), the
// terms the recogniser should know, and the block words with their switch
// and mode. The page edits its own copy and writes it with one save; the
// copy belongs to the account it was read for, and the bridge refuses a
// save for any other.
Item {
    id: seite
    objectName: "woerterbuch"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.saveDictionary === "function"
    property string konto: ""
    property var ersetzungen: []
    property bool blockAn: false
    property string blockModus: "mask"
    property string meldung: ""
    property string probe: t("style.sample")
    readonly property bool bearbeitbar: da && konto !== ""
    readonly property var stand: ({
        accountId: konto,
        replacements: ersetzungen,
        terms: zeilen(begriffe.text),
        blockwords: zeilen(blockwoerter.text),
        blockwordsEnabled: blockAn,
        blockwordsMode: blockModus
    })

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function zeilen(text) {
        var aus = []
        var teile = text.split("\n")
        for (var i = 0; i < teile.length; ++i)
            if (teile[i].trim() !== "")
                aus.push(teile[i].trim())
        return aus
    }
    function laden() {
        if (!da)
            return
        var w = Backend.loadDictionary()
        konto = w.accountId || ""
        var liste = []
        var r = w.replacements || []
        for (var i = 0; i < r.length; ++i)
            liste.push({ source: r[i].source || "", target: r[i].target || "" })
        ersetzungen = liste
        begriffe.text = (w.terms || []).join("\n")
        blockwoerter.text = (w.blockwords || []).join("\n")
        blockAn = w.blockwordsEnabled === true
        blockModus = w.blockwordsMode === "omit" ? "omit" : "mask"
    }
    function setzeZeile(i, feld, wert) {
        var liste = ersetzungen.slice()
        var z = { source: liste[i].source, target: liste[i].target }
        z[feld] = wert
        liste[i] = z
        ersetzungen = liste
    }
    function entferneZeile(i) {
        var liste = ersetzungen.slice()
        liste.splice(i, 1)
        ersetzungen = liste
    }
    function speichern() {
        if (!da)
            return
        if (Backend.saveDictionary(stand)) {
            meldung = t("dict.saved")
            laden()
        } else {
            meldung = t("dict.save_failed")
        }
    }

    Component.onCompleted: laden()

    Connections {
        target: seite.da ? Backend : null
        ignoreUnknownSignals: true
        function onAccountChanged() { seite.laden() }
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

            Label { text: seite.t("dict.title"); font.pixelSize: 22; font.bold: true }
            Label {
                objectName: "woerterbuchGesperrt"
                visible: seite.da && !seite.bearbeitbar
                text: seite.t("dict.not_available")
                wrapMode: Text.WordWrap
                width: parent.width
            }

            Column {
                enabled: seite.bearbeitbar
                width: parent.width
                spacing: 8

                Label { text: seite.t("dict.replacements"); font.bold: true }
                Repeater {
                    model: seite.ersetzungen
                    delegate: Row {
                        required property var modelData
                        required property int index
                        spacing: 8
                        TextField {
                            objectName: "quelle_" + index
                            width: 200
                            placeholderText: seite.t("dict.source")
                            text: modelData.source
                            onEditingFinished: if (text !== modelData.source) seite.setzeZeile(index, "source", text)
                        }
                        TextField {
                            objectName: "ziel_" + index
                            width: 200
                            placeholderText: seite.t("dict.target")
                            text: modelData.target
                            onEditingFinished: if (text !== modelData.target) seite.setzeZeile(index, "target", text)
                        }
                        Button {
                            text: seite.t("dict.remove")
                            onClicked: seite.entferneZeile(index)
                        }
                    }
                }
                Button {
                    objectName: "ersetzungNeu"
                    text: seite.t("dict.add")
                    onClicked: seite.ersetzungen = seite.ersetzungen.concat([{ source: "", target: "" }])
                }

                Label { text: seite.t("dict.terms"); font.bold: true }
                TextArea {
                    id: begriffe
                    objectName: "begriffe"
                    width: parent.width
                    height: Math.max(80, implicitHeight)
                    wrapMode: TextEdit.Wrap
                }

                Label { text: seite.t("dict.blockwords"); font.bold: true }
                CheckBox {
                    objectName: "blockAn"
                    text: seite.t("dict.blockwords_on")
                    checked: seite.blockAn
                    onToggled: seite.blockAn = checked
                }
                Row {
                    spacing: 8
                    RadioButton {
                        text: seite.t("dict.mode.mask")
                        checked: seite.blockModus === "mask"
                        onToggled: if (checked) seite.blockModus = "mask"
                    }
                    RadioButton {
                        objectName: "modusWeglassen"
                        text: seite.t("dict.mode.omit")
                        checked: seite.blockModus === "omit"
                        onToggled: if (checked) seite.blockModus = "omit"
                    }
                }
                TextArea {
                    id: blockwoerter
                    objectName: "blockwoerter"
                    width: parent.width
                    height: Math.max(80, implicitHeight)
                    wrapMode: TextEdit.Wrap
                }
                Button {
                    objectName: "blockVorgaben"
                    text: seite.t("dict.defaults")
                    onClicked: {
                        var liste = seite.zeilen(blockwoerter.text)
                        var vorgabe = Backend.defaultBlockwords() || []
                        for (var i = 0; i < vorgabe.length; ++i)
                            if (liste.indexOf(vorgabe[i]) < 0)
                                liste.push(vorgabe[i])
                        blockwoerter.text = liste.join("\n")
                    }
                }

                // What the dictionary as edited makes of a sentence.
                Label { text: seite.t("text.preview.dict"); color: "#9AA1AC" }
                TextField {
                    width: parent.width
                    text: seite.probe
                    onTextEdited: seite.probe = text
                }
                Label {
                    objectName: "woerterbuchVorschau"
                    text: seite.da ? Backend.previewDictText(seite.stand, seite.probe) : ""
                    wrapMode: Text.WordWrap
                    width: parent.width
                }

                Row {
                    spacing: 8
                    Button {
                        objectName: "woerterbuchSpeichern"
                        text: seite.t("dict.save")
                        onClicked: seite.speichern()
                    }
                    Button {
                        objectName: "woerterbuchExport"
                        text: seite.t("dict.export")
                        onClicked: {
                            var pfad = Backend.exportDictionary()
                            seite.meldung = pfad !== "" ? seite.tv("hist.exported", { pfad: pfad }) : seite.t("dict.export_failed")
                        }
                    }
                    Button {
                        objectName: "woerterbuchImport"
                        text: seite.t("dict.import")
                        onClicked: if (Backend.importDictionary()) seite.laden()
                    }
                }
            }
            Label {
                objectName: "woerterbuchMeldung"
                visible: text !== ""
                text: seite.meldung
            }
        }
    }
}
