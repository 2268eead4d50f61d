# Shell functions shared by the live scripts (livetable.sh, twoconsoles.sh); sourced.

# Waits until FILE has a line matching PATTERN after its first SKIP lines, at most LIMIT
# seconds (default 600); prints that line.
await() {
  local file=$1 skip=$2 pattern=$3 limit=${4:-600} line
  for ((i = 0; i < limit * 10; ++i)); do
    line="$(tail -n +"$((skip + 1))" "$file" | grep -m1 -E "$pattern" || true)"
    [[ -n $line ]] && { echo "$line"; return 0; }
    sleep 0.1
  done
  echo "no \"$pattern\" in $file after ${limit} s" >&2
  return 1
}

# The number of lines of FILE.
lines() { wc -l <"$1"; }
