import QtQuick

// The sign-in view over the main window: e-mail and password, the switch to
// sign-up, the two steps of a password reset, the second factor, the device choice at the device limit, Google
// in the browser, the start without an account and the status line. What it
// shows besides its fields comes from Backend.loginState; every action is
// one of the bridge's slots.
Item {
    id: ansicht
    objectName: "loginView"
    // A right-to-left interface language mirrors the whole view.
    LayoutMirroring.enabled: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true
    LayoutMirroring.childrenInherit: true

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
    readonly property var s: da && Backend.loginState ? Backend.loginState : ({})
    readonly property string art: s.statusKind || "info"
    readonly property bool beschaeftigt: art === "busy"
    readonly property bool zweiterFaktor: s.needs2fa === true
    readonly property var geraete: s.devices || []
    readonly property bool googleDa: da && Backend.loginGoogleAvailable === true
    readonly property bool googleWartet: da && Backend.googleAuthPending === true
    // The program's name for the title.
    property string programm: "Quorvel"
    // "login", "signup" or "reset"; the bridge names the mode to open in.
    property string modus: "login"
    // The reset's second step: the code from the mail and the new password.
    property bool resetCode: false
    readonly property bool mitPasswort: !zweiterFaktor && (modus !== "reset" || resetCode)

    function satz(key) { return da && typeof Backend.satz === "function" ? Backend.satz(key) : key }

    function absenden() {
        if (!da || beschaeftigt) return
        if (zweiterFaktor) Backend.login2fa(codeFeld.text)
        else if (modus === "reset" && !resetCode) Backend.resetStart(emailFeld.text)
        else if (modus === "reset") Backend.resetFinish(emailFeld.text, resetFeld.text, passwortFeld.text)
        else if (modus === "signup") Backend.signupSubmit(emailFeld.text, passwortFeld.text)
        else Backend.loginSubmit(emailFeld.text, passwortFeld.text)
    }
    function zumModus(neu) {
        if (beschaeftigt) return
        modus = neu
        resetCode = false
        codeFeld.text = ""
        resetFeld.text = ""
        if (da) Backend.loginClearStatus()
    }
    function moduswechsel() { zumModus(modus === "login" ? "signup" : "login") }
    function schliessen() { if (da) Backend.closeLogin() }

    visible: da && Backend.loginVisible === true
    z: 900
    // Each opening starts clean, in the mode the bridge asked for; no
    // password stays in a field once the view is gone.
    onVisibleChanged: {
        if (visible) {
            modus = da && Backend.loginStartMode === "signup" ? "signup" : "login"
            resetCode = false
            emailFeld.eingabe.forceActiveFocus()
        } else {
            passwortFeld.text = ""
            codeFeld.text = ""
            resetFeld.text = ""
        }
    }
    // A sign-up that went through leads on to the sign-in with the same
    // address and password; a reset mail sent, to its second step; a new
    // password set, to the sign-in with it.
    Connections {
        target: ansicht.da ? Backend : null
        ignoreUnknownSignals: true
        function onLoginStateChanged() {
            const geklappt = ansicht.art === "success" || ansicht.art === "warn"
            if (ansicht.modus === "signup" && geklappt && ansicht.s.done !== true)
                ansicht.modus = "login"
            else if (ansicht.modus === "reset" && ansicht.art === "success") {
                if (ansicht.resetCode) {
                    ansicht.modus = "login"
                    ansicht.resetCode = false
                    resetFeld.text = ""
                } else {
                    ansicht.resetCode = true
                    resetFeld.eingabe.forceActiveFocus()
                }
            }
            if (ansicht.zweiterFaktor) codeFeld.eingabe.forceActiveFocus()
        }
    }
    Keys.onEscapePressed: schliessen()

    Theme { id: theme }

    // Nothing behind the view takes a click while it stands.
    Rectangle {
        anchors.fill: parent
        color: "#E60A0B10"
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: function(w) { w.accepted = true } }
    }

    component Knopf: Rectangle {
        id: knopf
        property string text: ""
        property bool haupt: false
        signal geklickt()
        width: Math.max(120, schrift.implicitWidth + 32)
        height: 36
        radius: 8
        color: haupt ? theme.accent : (knopfMaus.containsMouse ? theme.border : theme.surface2)
        border.color: theme.border
        opacity: enabled ? 1 : 0.5
        Text { id: schrift; anchors.centerIn: parent; text: knopf.text; color: theme.text; font.pixelSize: 14 }
        MouseArea { id: knopfMaus; anchors.fill: parent; hoverEnabled: true; enabled: knopf.enabled; onClicked: knopf.geklickt() }
        Accessible.role: Accessible.Button
        Accessible.name: knopf.text
        Accessible.onPressAction: if (knopf.enabled) knopf.geklickt()
    }

    component Feld: Rectangle {
        id: feld
        property alias text: eingabe.text
        property alias eingabe: eingabe
        property string name: ""
        property bool geheim: false
        signal fertig()
        width: parent ? parent.width : 0
        height: 38
        radius: 6
        color: theme.bg
        border.color: eingabe.activeFocus ? theme.accent : theme.border
        Text {
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            visible: eingabe.text.length === 0
            text: feld.name
            color: theme.textMuted
            font.pixelSize: 14
        }
        TextInput {
            id: eingabe
            anchors { left: parent.left; right: parent.right; leftMargin: 10; rightMargin: 10; verticalCenter: parent.verticalCenter }
            color: theme.text
            selectionColor: theme.accent
            font.pixelSize: 14
            clip: true
            readOnly: ansicht.beschaeftigt
            echoMode: feld.geheim ? TextInput.Password : TextInput.Normal
            onAccepted: feld.fertig()
            Accessible.role: Accessible.EditableText
            Accessible.name: feld.name
            Accessible.passwordEdit: feld.geheim
        }
    }

    Rectangle {
        id: karte
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        height: Math.min(parent.height - 32, inhalt.implicitHeight + 48)
        radius: theme.corner
        color: theme.surface
        border.color: theme.border

        Flickable {
            anchors { fill: parent; margins: 24 }
            contentHeight: inhalt.implicitHeight
            clip: true

            Column {
                id: inhalt
                width: parent.width
                spacing: 12

                Item {
                    width: parent.width
                    height: Math.max(titel.implicitHeight, zuKnopf.height)
                    Text {
                        id: titel
                        anchors { left: parent.left; right: zuKnopf.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: ansicht.satz("login.window_title").replace("{app}", ansicht.programm)
                        color: theme.text
                        font.pixelSize: 20
                        font.bold: true
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Rectangle {
                        id: zuKnopf
                        objectName: "anmeldungSchliessen"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: 32; height: 32; radius: 6
                        color: zuMaus.containsMouse ? theme.surface2 : "transparent"
                        Rectangle { anchors.centerIn: parent; width: 14; height: 1.2; rotation: 45; color: theme.text; antialiasing: true }
                        Rectangle { anchors.centerIn: parent; width: 14; height: 1.2; rotation: -45; color: theme.text; antialiasing: true }
                        MouseArea { id: zuMaus; anchors.fill: parent; hoverEnabled: true; onClicked: ansicht.schliessen() }
                        Accessible.role: Accessible.Button
                        Accessible.name: ansicht.satz("login.close")
                        Accessible.onPressAction: ansicht.schliessen()
                    }
                }

                Text {
                    width: parent.width
                    text: ansicht.satz(ansicht.modus === "signup" ? "login.subtitle_signup"
                                       : ansicht.modus === "reset" ? "login.reset.subtitle" : "login.subtitle_devices")
                    color: theme.textMuted
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }

                // Google in the browser, where the build has it set up.
                Column {
                    width: parent.width
                    spacing: 8
                    visible: ansicht.googleDa && !ansicht.zweiterFaktor && ansicht.modus !== "reset"
                    Knopf {
                        objectName: "anmeldungGoogle"
                        width: parent.width
                        visible: !ansicht.googleWartet
                        enabled: !ansicht.beschaeftigt
                        text: ansicht.satz("login.google")
                        onGeklickt: Backend.loginGoogle()
                    }
                    Row {
                        anchors.left: parent.left
                        spacing: 12
                        visible: ansicht.googleWartet
                        Knopf {
                            objectName: "anmeldungGoogleErneut"
                            text: ansicht.satz("login.google.reopen")
                            onGeklickt: Backend.openGoogleAuthUrl()
                        }
                        Knopf {
                            objectName: "anmeldungGoogleAbbrechen"
                            text: ansicht.satz("login.google.cancel")
                            onGeklickt: Backend.cancelGoogleLogin()
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: ansicht.satz("login.or")
                        color: theme.textMuted
                        font.pixelSize: 12
                    }
                }

                Feld {
                    id: emailFeld
                    objectName: "anmeldungEmail"
                    anchors.left: parent.left
                    visible: !ansicht.zweiterFaktor
                    name: ansicht.satz("login.email")
                    onFertig: passwortFeld.eingabe.forceActiveFocus()
                }
                Feld {
                    id: resetFeld
                    objectName: "anmeldungResetCode"
                    anchors.left: parent.left
                    visible: ansicht.modus === "reset" && ansicht.resetCode && !ansicht.zweiterFaktor
                    name: ansicht.satz("login.reset.token")
                    onFertig: passwortFeld.eingabe.forceActiveFocus()
                }
                Feld {
                    id: passwortFeld
                    objectName: "anmeldungPasswort"
                    anchors.left: parent.left
                    visible: ansicht.mitPasswort
                    geheim: true
                    name: ansicht.satz(ansicht.modus === "reset" ? "login.reset.new_password" : "login.password")
                    onFertig: ansicht.absenden()
                }
                Feld {
                    id: codeFeld
                    objectName: "anmeldungCode"
                    anchors.left: parent.left
                    visible: ansicht.zweiterFaktor
                    name: ansicht.satz("login.2fa.code")
                    onFertig: ansicht.absenden()
                }

                Text {
                    id: status
                    objectName: "anmeldungStatus"
                    width: parent.width
                    visible: text.length > 0
                    text: ansicht.s.statusText || ""
                    color: ansicht.art === "error" ? "#FF6B6B"
                         : ansicht.art === "warn" ? "#F5B041"
                         : ansicht.art === "success" ? "#4CD98A" : theme.textMuted
                    wrapMode: Text.WordWrap
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // At the device limit: one entry per device; choosing one
                // signs it out and repeats the sign-in.
                Repeater {
                    model: ansicht.geraete
                    delegate: Knopf {
                        required property var modelData
                        required property int index
                        objectName: "anmeldungGeraet_" + index
                        width: inhalt.width
                        enabled: !ansicht.beschaeftigt
                        text: modelData.device_name || modelData.id || ""
                        onGeklickt: Backend.loginReplaceDevice(modelData.id || "")
                    }
                }

                Row {
                    anchors.left: parent.left
                    spacing: 12
                    Knopf {
                        objectName: "anmeldungAbsenden"
                        haupt: true
                        enabled: !ansicht.beschaeftigt
                        text: ansicht.satz(ansicht.zweiterFaktor ? "login.2fa.verify"
                                           : ansicht.modus === "reset" ? (ansicht.resetCode ? "login.reset.finish" : "login.reset.send")
                                           : ansicht.modus === "signup" ? "login.submit_signup" : "login.submit_login")
                        onGeklickt: ansicht.absenden()
                    }
                    Knopf {
                        objectName: "anmeldungModus"
                        visible: !ansicht.zweiterFaktor
                        enabled: !ansicht.beschaeftigt
                        text: ansicht.satz(ansicht.modus === "login" ? "login.mode_signup" : "login.mode_login")
                        onGeklickt: ansicht.moduswechsel()
                    }
                }

                Text {
                    objectName: "anmeldungVergessen"
                    anchors.left: parent.left
                    visible: ansicht.modus === "login" && !ansicht.zweiterFaktor
                    text: ansicht.satz("login.forgot")
                    color: vergessenMaus.containsMouse ? theme.text : theme.textMuted
                    font.pixelSize: 13
                    font.underline: true
                    MouseArea {
                        id: vergessenMaus
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: !ansicht.beschaeftigt
                        onClicked: ansicht.zumModus("reset")
                    }
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: ansicht.zumModus("reset")
                }

                Knopf {
                    objectName: "anmeldungGast"
                    width: parent.width
                    visible: !ansicht.zweiterFaktor && ansicht.modus !== "reset"
                    enabled: !ansicht.beschaeftigt
                    text: ansicht.satz("login.guest")
                    onGeklickt: Backend.startGuest()
                }
            }
        }
    }
}
