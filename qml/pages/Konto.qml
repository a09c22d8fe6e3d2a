import QtQuick
import QtQuick.Controls
import ".."

// The account page: who is signed in, the leaderboard name, the devices of
// the account, the data export, two-factor protection, deletion with its
// farewell and revocation, and sign-out. Every value is the bridge's; the
// page re-reads it on the bridge's change signals and calls its slots.
Page {
    id: seite
    objectName: "kontoSeite"
    // A right-to-left interface language mirrors the whole view.
    LayoutMirroring.enabled: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true
    LayoutMirroring.childrenInherit: true

    Theme { id: theme }
    background: Rectangle { color: theme.bg }
    palette.windowText: theme.text
    palette.text: theme.text
    palette.buttonText: theme.text
    palette.button: theme.surface2
    palette.base: theme.surface
    palette.placeholderText: theme.textMuted

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && Backend.accountInfo !== undefined
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && typeof Backend.satz === "function" && Backend.langRev >= 0 ? Backend.satz(key) : key }
    function hat(key) { return da && typeof Backend.hatText === "function" && Backend.hatText(key) }
    // A failure code of the account services as a sentence.
    function fehlerSatz(code) {
        if (!code)
            return satz("konto.err.unbekannt")
        if (code === "keine_verbindung")
            return satz("konto.err.offline")
        if (code === "nicht_angemeldet")
            return satz("konto.err.not_logged_in")
        return hat("konto.err." + code) ? satz("konto.err." + code) : satz("konto.err.unbekannt")
    }
    // Day and time in the interface's language, not the system's.
    function datum(sekunden) {
        var sprache = da && typeof Backend.uiLanguage === "string" && Backend.uiLanguage.length > 0 ? Backend.uiLanguage : ""
        return sekunden > 0 ? new Date(sekunden * 1000).toLocaleString(sprache.length > 0 ? Qt.locale(sprache) : Qt.locale(),
                                                                        Locale.ShortFormat) : ""
    }

    readonly property var info: da ? Backend.accountInfo : ({})
    readonly property var geraete: da ? Backend.accountDevices : []
    readonly property var andere: da ? Backend.othersSignOutState : ({})
    readonly property var exportStand: da ? Backend.accountExportState : ({})
    readonly property var zweiFaktor: da ? Backend.twofaState : ({})
    readonly property var loeschen: da ? Backend.accountDeleteState : ({})
    readonly property bool angemeldet: info.loggedIn === true
    readonly property bool abschied: loeschen.phase === "done"
    // The folder picked for the data export; empty: the Downloads folder.
    property string exportOrdner: ""
    readonly property string exportZiel: exportOrdner.length > 0 ? exportOrdner : (exportStand.downloads || "")

    Component.onCompleted: {
        if (da && angemeldet) {
            Backend.refreshDevices()
            Backend.twofaRefresh()
        }
    }

    ScrollView {
        id: rolle
        anchors.fill: parent
        contentWidth: availableWidth

        Column {
            id: spalte
            width: rolle.availableWidth - 48
            x: 24
            topPadding: 24
            bottomPadding: 24
            spacing: 16

            Label {
                anchors.left: parent.left
                text: seite.satz("konto.seite.titel")
                font.pixelSize: 22
                font.bold: true
            }

            // -- Who is signed in.
            Label {
                objectName: "kontoEmail"
                anchors.left: parent.left
                visible: seite.angemeldet && !seite.abschied
                text: seite.info.gast === true ? seite.satz("konto.seite.gast") : (seite.info.email || "")
                font.pixelSize: 16
            }
            Label {
                objectName: "kontoStatus"
                anchors.left: parent.left
                visible: !seite.abschied
                text: seite.info.statusText || ""
                color: theme.textMuted
            }
            Button {
                objectName: "kontoAnmelden"
                anchors.left: parent.left
                visible: !seite.angemeldet && !seite.abschied
                text: seite.satz("konto.seite.anmelden")
                onClicked: Backend.openLogin()
            }

            // Account-bound notices: words still in review, the server's correction.
            Label {
                objectName: "kontoInPruefung"
                visible: seite.angemeldet && seite.da && Backend.woerterInPruefung > 0
                width: spalte.width
                wrapMode: Text.WordWrap
                text: seite.satz("konto.seite.in_pruefung").replace("{n}", seite.da ? String(Backend.woerterInPruefung) : "0")
            }
            Label {
                objectName: "kontoKorrektur"
                visible: seite.angemeldet && text.length > 0
                width: spalte.width
                wrapMode: Text.WordWrap
                text: seite.da && typeof Backend.zahlenKorrekturText === "string" ? Backend.zahlenKorrekturText : ""
            }

            // -- The leaderboard name.
            Column {
                visible: seite.angemeldet && !seite.abschied
                width: spalte.width
                spacing: 6
                Label { anchors.left: parent.left; text: seite.satz("konto.seite.name"); font.bold: true }
                Row {
                    anchors.left: parent.left
                    spacing: 8
                    TextField {
                        id: nameFeld
                        objectName: "kontoName"
                        width: 260
                        text: seite.info.handle || ""
                    }
                    Button {
                        objectName: "kontoNameSpeichern"
                        text: seite.satz("konto.seite.speichern")
                        enabled: nameFeld.text.trim().length > 0 && nameFeld.text !== (seite.info.handle || "")
                        onClicked: Backend.saveLeaderboardHandle(nameFeld.text)
                    }
                }
            }

            // -- Devices.
            Column {
                objectName: "kontoGeraete"
                visible: seite.angemeldet && !seite.abschied
                width: spalte.width
                spacing: 6
                Label { anchors.left: parent.left; text: seite.satz("konto.seite.geraete"); font.bold: true }
                Repeater {
                    model: seite.geraete
                    delegate: Row {
                        required property var modelData
                        anchors.left: parent ? parent.left : undefined
                        spacing: 12
                        // A long name gives way; the time of the last use stays whole.
                        Label {
                            objectName: "geraetName_" + modelData.id
                            width: Math.min(implicitWidth, 320)
                            elide: Text.ElideRight
                            text: modelData.name + (modelData.current ? " (" + seite.satz("konto.seite.dieses_geraet") + ")" : "")
                        }
                        Label {
                            objectName: "geraetZuletzt_" + modelData.id
                            visible: modelData.lastSeenAt > 0
                            text: seite.datum(modelData.lastSeenAt)
                        }
                        Button {
                            objectName: "geraetAbmelden_" + modelData.id
                            visible: !modelData.current && modelData.id.length > 0
                            text: seite.satz("konto.seite.abmelden")
                            onClicked: Backend.revokeDevice(modelData.id)
                        }
                    }
                }
                Row {
                    anchors.left: parent.left
                    spacing: 12
                    Button {
                        objectName: "kontoAndereAbmelden"
                        text: seite.satz("konto.seite.andere_abmelden")
                        enabled: seite.andere.phase !== "busy"
                        onClicked: Backend.signOutOtherDevices()
                    }
                    Label {
                        objectName: "kontoAndereStand"
                        anchors.verticalCenter: parent.verticalCenter
                        text: seite.andere.phase === "ok"
                              ? seite.satz("konto.seite.andere_ok").replace("{n}", String(seite.andere.n || 0))
                              : seite.andere.phase === "fehler" ? seite.fehlerSatz(seite.andere.code) : ""
                    }
                }
            }

            // -- Data export.
            Column {
                objectName: "kontoExport"
                visible: seite.angemeldet && !seite.abschied
                width: spalte.width
                spacing: 6
                Label { anchors.left: parent.left; text: seite.satz("konto.seite.export"); font.bold: true }
                // Where the file goes: the folder picked here, else Downloads.
                Label {
                    objectName: "kontoExportZiel"
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    color: theme.textMuted
                    visible: seite.exportZiel.length > 0
                    text: seite.satz("konto.seite.export_ziel").replace("{ordner}", seite.exportZiel)
                }
                Row {
                    anchors.left: parent.left
                    spacing: 8
                    TextField {
                        id: exportPasswort
                        objectName: "kontoExportPasswort"
                        width: 260
                        echoMode: TextInput.Password
                        placeholderText: seite.satz("konto.seite.passwort")
                    }
                    Button {
                        objectName: "kontoExportStarten"
                        text: seite.satz("konto.seite.export_starten")
                        enabled: seite.exportStand.phase !== "busy"
                        onClicked: {
                            Backend.exportAccountData(exportPasswort.text, seite.exportOrdner)
                            exportPasswort.text = ""
                        }
                    }
                    Button {
                        objectName: "kontoExportOrdner"
                        text: seite.satz("konto.seite.export_ordner")
                        enabled: seite.exportStand.phase !== "busy"
                        onClicked: {
                            var gewaehlt = Backend.exportOrdnerWaehlen(seite.exportZiel)
                            if (gewaehlt.length > 0)
                                seite.exportOrdner = gewaehlt
                        }
                    }
                }
                Label {
                    objectName: "kontoExportStand"
                    width: spalte.width
                    wrapMode: Text.WrapAnywhere
                    text: seite.exportStand.phase === "busy" ? seite.satz("konto.seite.laeuft")
                          : seite.exportStand.phase === "ok" ? seite.satz("konto.seite.export_ok").replace("{pfad}", seite.exportStand.pfad || "")
                          : seite.exportStand.phase === "fehler" ? seite.fehlerSatz(seite.exportStand.code) : ""
                }
            }

            // -- Two-factor protection.
            Column {
                objectName: "kontoZweiFaktor"
                visible: seite.angemeldet && !seite.abschied && seite.info.gast !== true
                width: spalte.width
                spacing: 6
                Label { anchors.left: parent.left; text: seite.satz("konto.seite.zweifaktor"); font.bold: true }
                Label {
                    objectName: "zweiFaktorStand"
                    anchors.left: parent.left
                    text: seite.satz(seite.zweiFaktor.enabled === true ? "konto.seite.zweifaktor_an" : "konto.seite.zweifaktor_aus")
                }
                Button {
                    objectName: "zweiFaktorEinrichten"
                    anchors.left: parent.left
                    visible: seite.zweiFaktor.enabled !== true && seite.zweiFaktor.enrolling !== true
                    enabled: seite.zweiFaktor.busy !== true
                    text: seite.satz("konto.seite.zweifaktor_einrichten")
                    onClicked: Backend.twofaEnroll()
                }
                // The set-up address as a QR code: 1 a dark module, 0 a light one.
                Canvas {
                    id: qrBild
                    objectName: "zweiFaktorQr"
                    anchors.left: parent.left
                    readonly property var zeilen: seite.zweiFaktor.qr || []
                    visible: seite.zweiFaktor.enrolling === true && zeilen.length > 0
                    width: 200
                    height: 200
                    onZeilenChanged: requestPaint()
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.fillStyle = "white"
                        ctx.fillRect(0, 0, width, height)
                        var n = zeilen.length
                        if (n === 0)
                            return
                        var m = width / n
                        ctx.fillStyle = "black"
                        for (var y = 0; y < n; ++y)
                            for (var x = 0; x < zeilen[y].length; ++x)
                                if (zeilen[y][x] === 1)
                                    ctx.fillRect(x * m, y * m, Math.ceil(m), Math.ceil(m))
                    }
                }
                TextEdit {
                    objectName: "zweiFaktorGeheimnis"
                    anchors.left: parent.left
                    visible: seite.zweiFaktor.enrolling === true
                    readOnly: true
                    selectByMouse: true
                    text: seite.zweiFaktor.secret || ""
                    font.family: "monospace"
                }
                Row {
                    anchors.left: parent.left
                    visible: seite.zweiFaktor.enrolling === true || seite.zweiFaktor.enabled === true
                    spacing: 8
                    TextField {
                        id: zweiFaktorCode
                        objectName: "zweiFaktorCode"
                        width: 160
                        placeholderText: seite.satz("konto.seite.code")
                        inputMethodHints: Qt.ImhDigitsOnly
                    }
                    Button {
                        objectName: "zweiFaktorBestaetigen"
                        enabled: seite.zweiFaktor.busy !== true && zweiFaktorCode.text.trim().length > 0
                        text: seite.satz(seite.zweiFaktor.enabled === true ? "konto.seite.zweifaktor_abschalten"
                                                                           : "konto.seite.zweifaktor_bestaetigen")
                        onClicked: {
                            if (seite.zweiFaktor.enabled === true)
                                Backend.twofaDisable(zweiFaktorCode.text)
                            else
                                Backend.twofaVerify(zweiFaktorCode.text)
                            zweiFaktorCode.text = ""
                        }
                    }
                }
                Label {
                    visible: (seite.zweiFaktor.backup || []).length > 0
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    text: seite.satz("konto.seite.zweifaktor_backup")
                }
                TextEdit {
                    objectName: "zweiFaktorBackup"
                    anchors.left: parent.left
                    visible: (seite.zweiFaktor.backup || []).length > 0
                    readOnly: true
                    selectByMouse: true
                    text: (seite.zweiFaktor.backup || []).join("\n")
                    font.family: "monospace"
                }
                Label {
                    objectName: "zweiFaktorFehler"
                    visible: text.length > 0
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    color: "#C42B1C"
                    text: seite.zweiFaktor.error || ""
                }
            }

            // -- Sign-out.
            Button {
                objectName: "kontoAbmelden"
                anchors.left: parent.left
                visible: seite.angemeldet && !seite.abschied
                text: seite.satz("konto.seite.abmelden")
                onClicked: Backend.logoutAccount()
            }

            // -- Deletion: the user types the address to confirm.
            Column {
                objectName: "kontoLoeschen"
                visible: seite.angemeldet && !seite.abschied && seite.info.gast !== true
                width: spalte.width
                spacing: 6
                Label { anchors.left: parent.left; text: seite.satz("konto.seite.loeschen"); font.bold: true }
                Label {
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    text: seite.satz("konto.seite.loeschen_frage")
                }
                Row {
                    anchors.left: parent.left
                    spacing: 8
                    TextField {
                        id: loeschAdresse
                        objectName: "kontoLoeschAdresse"
                        width: 260
                        placeholderText: seite.info.email || ""
                    }
                    Button {
                        objectName: "kontoLoeschenStarten"
                        text: seite.satz("konto.seite.loeschen")
                        enabled: seite.loeschen.phase !== "busy" && (seite.info.email || "").length > 0
                                 && loeschAdresse.text.trim().toLowerCase() === (seite.info.email || "").toLowerCase()
                        onClicked: Backend.deleteAccount()
                    }
                }
                Label {
                    objectName: "kontoLoeschStand"
                    visible: text.length > 0
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    text: seite.loeschen.phase === "busy" ? seite.satz("konto.seite.laeuft")
                          : seite.loeschen.phase === "error" ? seite.fehlerSatz(seite.loeschen.code) : ""
                }
                Button {
                    anchors.left: parent.left
                    visible: seite.loeschen.phase === "error"
                    text: seite.satz("konto.seite.ok")
                    onClicked: Backend.resetAccountDelete()
                }
            }

            // -- The farewell: holds the end of the sign-out until confirmed.
            Column {
                objectName: "kontoAbschied"
                visible: seite.abschied
                width: spalte.width
                spacing: 8
                Label {
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    font.pixelSize: 16
                    text: seite.loeschen.vorgemerkt === true
                          ? seite.satz("konto.seite.abschied_vorgemerkt").replace("{datum}", seite.datum(seite.loeschen.faellig_at || 0))
                          : seite.satz("konto.seite.abschied")
                }
                Row {
                    anchors.left: parent.left
                    visible: seite.loeschen.vorgemerkt === true && seite.loeschen.widerruf !== "ok"
                    spacing: 8
                    TextField {
                        id: widerrufPasswort
                        objectName: "kontoWiderrufPasswort"
                        width: 260
                        echoMode: TextInput.Password
                        placeholderText: seite.satz("konto.seite.passwort")
                    }
                    Button {
                        objectName: "kontoWiderrufen"
                        enabled: seite.loeschen.widerruf !== "busy"
                        text: seite.satz("konto.seite.widerrufen")
                        onClicked: {
                            Backend.revokeAccountDeletion(widerrufPasswort.text)
                            widerrufPasswort.text = ""
                        }
                    }
                    Button {
                        objectName: "kontoNeuerLink"
                        enabled: seite.loeschen.link !== "busy"
                        text: seite.satz("konto.seite.neuer_link")
                        onClicked: Backend.resendRevokeLink()
                    }
                }
                Label {
                    objectName: "kontoWiderrufStand"
                    visible: text.length > 0
                    width: spalte.width
                    wrapMode: Text.WordWrap
                    text: seite.loeschen.widerruf === "ok" ? seite.satz("konto.seite.widerrufen_ok")
                          : seite.loeschen.widerruf === "fehler" ? seite.fehlerSatz(seite.loeschen.widerruf_code)
                          : seite.loeschen.link === "ok" ? seite.satz("konto.seite.link_ok")
                          : seite.loeschen.link === "fehler" ? seite.satz("konto.err.offline") : ""
                }
                Button {
                    objectName: "kontoAbschiedSchliessen"
                    anchors.left: parent.left
                    text: seite.satz("konto.seite.ok")
                    onClicked: Backend.finishAccountDeletion()
                }
            }
        }
    }

    // Closing the page confirms the farewell too.
    Component.onDestruction: if (da && abschied) Backend.finishAccountDeletion()
}
