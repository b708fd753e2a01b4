#!/bin/sh
# The Windows help pages as a browser shows them: each page, rendered in
# headless Chromium 1000 px wide, fits the window, with no element that
# needs sideways scrolling; a screenshot of each is kept for a person to
# look at.
#   page_width.sh PAGE_DIR SHOT_DIR COMMAND...
# PAGE_DIR holds COMMAND.html for each COMMAND; the screenshots go to
# SHOT_DIR/COMMAND.png. Without chromium it skips (exit status 77).
set -eu
pages=$1 shots=$2
shift 2
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "SKIPPED: the pages at 1000 px: chromium is not installed (apt-get install chromium)"; exit 77; }
# Chromium's sandbox refuses to run as root.
sandbox=
[ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
mkdir -p "$shots"
failed=0
# The page's width beside the window's, then each element wider than its
# box where it would scroll, or reaching past the window's right edge.
measure='<script>
const root = document.documentElement;
const wide = [...document.querySelectorAll("body *")].filter(e =>
  (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX != "visible") ||
  e.getBoundingClientRect().right > root.clientWidth + 0.5);
document.body.insertAdjacentHTML("beforeend", "<p id=\"measured\">" + root.scrollWidth + " " + root.clientWidth +
  " " + wide.map(e => e.tagName + ": " + e.textContent.slice(0, 60).replace(/\s+/g, " ")).join(" | ") + "</p>");
</script>'
for command in "$@"; do
  page=$pages/$command.html
  { cat "$page"; printf '%s\n' "$measure"; } > "$work/$command.html"
  # Each run has a profile of its own, so that runs beside it do not share one.
  "$browser" --headless $sandbox --disable-gpu --user-data-dir="$work/profile-$command" --window-size=1000,800 \
    --dump-dom "file://$work/$command.html" 2> "$work/browser.err" > "$work/$command.dom" || true
  measured=$(sed -n 's/.*<p id="measured">\([^<]*\)<\/p>.*/\1/p' "$work/$command.dom")
  if [ -z "$measured" ]; then
    echo "FAILED: $command.html: chromium measured nothing: $(tail -n 3 "$work/browser.err")"
    failed=1
    continue
  fi
  page_width=$(echo "$measured" | cut -d' ' -f1) window=$(echo "$measured" | cut -d' ' -f2)
  others=$(echo "$measured" | cut -d' ' -f3-)
  if [ "$page_width" -gt "$window" ] || [ -n "$others" ]; then
    echo "FAILED: $command.html is $page_width px wide in a window of $window px; too wide: $others"
    failed=1
  fi
  "$browser" --headless $sandbox --disable-gpu --user-data-dir="$work/profile-$command" --window-size=1000,9000 \
    --hide-scrollbars --screenshot="$shots/$command.png" "file://$(cd "$pages" && pwd)/$command.html" \
    > /dev/null 2>&1 || { echo "FAILED: $command.html: no screenshot"; failed=1; }
done
[ $failed -eq 0 ] || exit 1
echo "the pages fit 1000 px; screenshots in $shots"
