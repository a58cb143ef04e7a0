# The request files and directories the feature cases name under @DIR.
make_fixtures() {
  local dir=$1
  mkdir -p "$dir/adir"
  printf '{"allowLAN": true}' >"$dir/lan.json"
  printf '{"AllowLAN": true}' >"$dir/badkey.json"
  printf '{"allowLAN": "true"}' >"$dir/quoted.json"
  { printf '{}'; head -c 4095 /dev/zero | tr '\0' ' '; } >"$dir/big.json"
}
