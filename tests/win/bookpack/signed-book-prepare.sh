#!/usr/bin/env bash
# Makes the signed books that SignedBookTest runs: the sample book packed by bookpack.exe
# onto the 64-bit launcher, signed with osslsigncode and a self-signed certificate made here
# with openssl, once with a small signature and once with a chain of extra certificates
# large enough to push the book trailer out of the launcher's reach. Checks on the way what
# bookpack.exe verify and list say about both.
#   signed-book-prepare.sh WINE_RUN WINE_STATE BOOKPACK_EXE LAUNCHER_EXE SAMPLE_BOOK OUT_DIR
set -euo pipefail
wine_run=$1 state=$2 bookpack=$3 launcher=$4 sample=$5 out=$6
rm -rf "$out"
mkdir -p "$out"
cd "$out"
tool() { "$wine_run" "$state" "$bookpack" "$@"; }

certificate() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
      -subj "/CN=Pagorin Quivo test publisher $1" 2>/dev/null
}
certificate publisher
: > chain.pem
for i in 1 2 3 4 5 6 7 8 9 10; do
  certificate "extra$i"
  cat "extra$i.pem" >> chain.pem
done

tool build "Z:$sample" --main index.html --launcher "Z:$launcher" -o "Z:$out/book.exe" -q
osslsigncode sign -certs publisher.pem -key publisher.key -n "Sample book" \
    -in book.exe -out book-signed.exe >/dev/null
osslsigncode sign -certs publisher.pem -key publisher.key -ac chain.pem -n "Sample book" \
    -in book.exe -out book-too-big.exe >/dev/null

fail() { echo "signed-book-prepare: $*" >&2; exit 1; }
report=$(tool verify "Z:$out/book-signed.exe") || fail "verify refused the signed book: $report"
echo "$report"
grep -q '^signature: [0-9]* bytes at offset [0-9]*; [0-9]* bytes follow the book trailer, [0-9]* % of the 7999' <<<"$report" ||
  fail "verify did not report the signature"
json=$(tool list "Z:$out/book-signed.exe" --json) || fail "list refused the signed book"
grep -q '"present": true' <<<"$json" || fail "list --json does not report the signature: $json"

if report=$(tool verify "Z:$out/book-too-big.exe"); then
  fail "verify accepted a book whose signature hides the trailer: $report"
fi
echo "$report"
grep -q 'more than the 7999 the launcher looks through' <<<"$report" ||
  fail "verify did not say why the oversized signature fails"
