#!/usr/bin/env bash
# Renders a command's manual page and checks that it is still true of the command: every option
# that --help lists, the version where the command has one, every exit status that --help names,
# and each further text given (the variables it reads, sections of its own).
#   manual_page.sh COMMAND PAGE [TEXT...]
set -euo pipefail
command=$1
page=$2
shift 2

# Warnings of the renderer fail the test.
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then echo "groff: $warnings"; exit 1; fi
# Blanks squeezed: the renderer pads lines to justify them.
text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null | tr -s ' ')

status=0
require() {
  if ! grep -qF -- "$1" <<<"$text"; then echo "the manual page does not mention $1"; status=1; fi
}
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT 'EXIT STATUS'; do
  grep -qx "$section" <<<"$text" || { echo "no section $section"; status=1; }
done
# Every option of --help, short and long.
while read -r option; do require "$option"; done < <("$command" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u)
for wanted in "$@"; do require "$wanted"; done
# --help fits a terminal of 80 columns.
long=$("$command" --help | awk 'length > 79')
if [ -n "$long" ]; then echo "--help has lines longer than 79 columns:"; echo "$long"; status=1; fi
if version=$("$command" --version 2>/dev/null); then
  require "$(cut -d' ' -f1-2 <<<"$version")"
fi
# The exit statuses that --help names.
for code in $("$command" --help | sed -n '/^Exit status/,$p' | grep -oE '\b[0-9]\b' | sort -u); do
  grep -qE "^ +$code\b" <<<"$text" || { echo "exit status $code is not described"; status=1; }
done
exit $status
