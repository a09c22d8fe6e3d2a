import QtQuick
import "../liste.mjs" as Liste

// The user's own figure as the bridge holds it: the valid colour, the parts
// worn now, gold where the badges allow it.
AvatarFigur {
    id: eigene
    objectName: "eigeneFigur"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.avatarTeilSetzen === "function"
    readonly property var teile: da && Backend.avatarTeile ? Backend.avatarTeile : ({})
    readonly property var stand: da ? Liste.liste(Backend.avatarTeileStand) : []
    function eintrag(teil) {
        for (var i = 0; i < stand.length; ++i) if (stand[i].teil === teil) return stand[i]
        return null
    }
    function vergoldet(teil) {
        var e = teil !== "" ? eintrag(teil) : null
        return e !== null && e.faerbbar === true
    }

    farbe: da ? Backend.avatarFarbe : ""
    brille: teile.brille || ""
    kappe: teile.kappe || ""
    zeichen: teile.zeichen || ""
    gold: (vergoldet(brille) ? 1 : 0) | (vergoldet(kappe) ? 2 : 0) | (vergoldet(zeichen) ? 4 : 0)
    beschreibung: [brille, kappe, zeichen].filter(function (t) { return t !== "" })
                                          .map(function (t) { var e = eigene.eintrag(t); return e && e.name ? e.name : t })
                                          .join(", ")
}
