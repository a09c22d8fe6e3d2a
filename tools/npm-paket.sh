# Sourced by the fetch scripts. npm_paket NAME@VERSION FOLDER: the package's
# files (the tarball's "package" folder) unpacked into FOLDER, replacing what
# was there; `npm pack` only, so no install script runs.
npm_paket() {
  local spec="$1" ziel="$2" tmp
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$spec" >/dev/null) || { rm -rf "$tmp"; return 1; }
  mkdir -p "$tmp/x"
  tar -xzf "$tmp"/*.tgz -C "$tmp/x"
  rm -rf "$ziel"
  mkdir -p "$(dirname "$ziel")"
  mv "$tmp/x/package" "$ziel"
  rm -rf "$tmp"
}
