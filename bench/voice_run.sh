# Sourced by the benchmarks that speak a text with the bundled voice, as
#     . bench/voice_run.sh BUILD [TEXTFILE]
# from the source tree's top. Sets exe (BUILD's orvalo), loader and talker
# (BUILD's bundled voice, or ORVALO_LOADER and ORVALO_TALKER), work (a
# scratch folder removed at exit) and text: TEXTFILE, or when it is empty
# or absent the GNU GPL version 3 with its line feeds turned into carriage
# returns (34 minutes of speech).
exe=$1/bin/orvalo
loader=${ORVALO_LOADER:-$1/share/orvalo/voices/default/loader.bin}
talker=${ORVALO_TALKER:-$1/share/orvalo/voices/default/talker.bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text=${2:-}
if [ -z "$text" ]; then
  text=$work/text.txt
  tr '\n' '\r' </usr/share/common-licenses/GPL-3 >"$text"
fi
