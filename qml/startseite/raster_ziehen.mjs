// The grid rules the start page repeats while a block is dragged: where a
// pushed block goes and how a grid moves between row counts. They give the
// same answers as the program's own grid logic for the same input.

export const SPALTEN = 24;
export const ZEILEN_ALT = 16;

// A stored or handed-in value as a whole number: halves round up; anything
// that is no finite number (texts and truth values included) gives `vorgabe`.
export function ganz(wert, vorgabe) {
    if (typeof wert !== "number" || !isFinite(wert)) return vorgabe;
    const r = Math.floor(wert + 0.5);
    return Math.abs(r) >= 9223372036854775808 ? vorgabe : r;
}

// Rectangles that only touch along an edge do not overlap.
export function schneidet(a, b) {
    if (a.x + a.w <= b.x) return false;
    if (b.x + b.w <= a.x) return false;
    if (a.y + a.h <= b.y) return false;
    if (b.y + b.h <= a.y) return false;
    return true;
}

export function frei(belegt, x, y, w, h, zeilen) {
    const z = zeilen === undefined ? ZEILEN_ALT : zeilen;
    if (x < 0 || y < 0 || x + w > SPALTEN || y + h > z) return false;
    const r = { x: x, y: y, w: w, h: h };
    for (let i = 0; i < belegt.length; ++i) {
        if (schneidet(r, belegt[i])) return false;
    }
    return true;
}

// The free place nearest to (x0, y0) by column plus row offset; among
// equally near ones the smaller row, then the smaller column. null when the
// block fits nowhere.
export function naechsterFreierPlatz(belegt, x0, y0, w, h, zeilen) {
    const z = zeilen === undefined ? ZEILEN_ALT : zeilen;
    if (w < 1 || h < 1) return null;
    let bester = null;
    let besteEntfernung = 0;
    for (let y = 0; y + h <= z; ++y) {
        for (let x = 0; x + w <= SPALTEN; ++x) {
            if (!frei(belegt, x, y, w, h, z)) continue;
            const entfernung = Math.abs(x - x0) + Math.abs(y - y0);
            if (bester === null || entfernung < besteEntfernung) {
                bester = { x: x, y: y };
                besteEntfernung = entfernung;
            }
        }
    }
    return bester;
}

// A row edge of a grid of `von` rows, moved into a grid of `nach` rows.
export function zeileUm(y, von, nach) {
    return Math.floor(y * nach / von + 0.5);
}

// Every entry's top and bottom edge moved on its own, so blocks that were
// apart stay apart; a block keeps at least one row. Entries that are no
// objects drop out; the others are copies.
export function umrechnenRoh(liste, von, nach) {
    const ergebnis = [];
    if (!Array.isArray(liste)) return ergebnis;
    for (let i = 0; i < liste.length; ++i) {
        const e = liste[i];
        if (e === null || typeof e !== "object" || Array.isArray(e)) continue;
        const kopie = Object.assign({}, e);
        if (von !== nach && typeof e.y === "number" && typeof e.h === "number") {
            const y0 = zeileUm(e.y, von, nach);
            const y1 = zeileUm(e.y + e.h, von, nach);
            kopie.y = y0;
            kopie.h = Math.max(1, y1 - y0);
        }
        ergebnis.push(kopie);
    }
    return ergebnis;
}
