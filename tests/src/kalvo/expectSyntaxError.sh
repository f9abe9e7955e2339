#!/usr/bin/env bash
# The program on a disc whose order file has a syntax error must stop (expectFatal.sh) with the
# alert "Could not load '<building>'. Error='<description>' <row>:<column>. Exiting." carrying
# what TinyXML itself reports for that file (the peer program prints it).
#   expectSyntaxError.sh PEER XMLFILE BUILDING -- PROGRAM [ARGS...]
set -u
peer=$1 file=$2 building=$3
shift 4
reported=$("$peer" "$file") || { echo "the peer found no error in $file"; exit 1; }
line="AlertOK - Title: Error, Message: Could not load '$building'. $reported. Exiting."
# The line as a literal extended regular expression.
pattern="^$(printf '%s' "$line" | sed 's/[][\.*^$(){}?+|/]/\\&/g')$"
exec "$(dirname "$0")/expectFatal.sh" "RESULT" "$pattern" -- "$@"
