#!/usr/bin/env bash
# Makes the signed books that SignedBookTest runs and reports on: the sample book packed by
# bookpack.exe onto the 64-bit launcher, signed with osslsigncode and a self-signed certificate
# made here with openssl, once with a small signature and once with a chain of extra
# certificates large enough to push the book trailer out of the launcher's reach, and once
# dressed with an icon and version texts before signing. A set-up
# step only (the ctest fixture signed_books): what bookpack.exe says of the books is checked
# by SignedBookTest.
#   signed-book-prepare.sh WINE_RUN WINE_STATE BOOKPACK_EXE LAUNCHER_EXE SAMPLE_BOOK OUT_DIR ICON
set -euo pipefail
wine_run=$1 state=$2 bookpack=$3 launcher=$4 sample=$5 out=$6 icon=$7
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
tool build "Z:$sample" --main index.html --launcher "Z:$launcher" -o "Z:$out/book-dressed.exe" -q \
    --icon "Z:$icon" --title "Sample book" --publisher "Harbour Press" --book-version 3.2.1
osslsigncode sign -certs publisher.pem -key publisher.key -n "Sample book" \
    -in book-dressed.exe -out book-dressed-signed.exe >/dev/null
