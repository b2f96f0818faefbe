# The scripts' tests' one way of judging a case: its exit status and a line of its output.
failures=0
expect() { # name want-status want-pattern status output
  local name=$1 want_status=$2 pattern=$3 status=$4 out=$5
  if [ "$status" -ne "$want_status" ] || ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAILED: $name (exit $status)"
    printf '%s\n' "$out" | sed 's/^/  | /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}
