// A list the bridge hands over (a JS array, or the sequence a list property
// arrives as) as a plain JS array; anything else is the empty list.
export function liste(wert) {
    if (wert === null || wert === undefined || typeof wert === "string" || typeof wert.length !== "number") return [];
    return Array.prototype.slice.call(wert);
}
