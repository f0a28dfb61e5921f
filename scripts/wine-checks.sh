# The checks of a Wine test script, sourced by it after it sets
# checks_name (wine-serial, wine-desktop, ...): each check prints one line
# and is counted; the script prints "$checks_name: N passed, M failed" last.
passed=0
failed=0
check() {  # check NAME COMMAND...: one line per check
  local name=$1; shift
  if "$@"; then echo "$checks_name: $name: ok"; passed=$((passed + 1))
  else echo "$checks_name: $name: FAILED"; failed=$((failed + 1)); fi
}
