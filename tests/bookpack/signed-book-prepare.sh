#!/usr/bin/env bash
# Makes the signed books that SignedBookTest runs and reports on: the sample book packed by
# bookpack.exe onto the 64-bit launcher, signed with osslsigncode and a self-signed certificate
# made here with openssl, once with a small signature and once with a chain of extra
# certificates large enough to push the book trailer out of the launcher's reach, and once
# dressed with an icon and version texts before signing. How many bytes a signature takes is
# the signer's choice (key and certificate layout, attributes, padding), so this script
# measures what it got: the chain grows until the signature is past the launcher's reach, and a
# small signature that is not within it stops here with the figures. A set-up step otherwise
# (the ctest fixture signed_books): what bookpack.exe says of the books is checked by
# SignedBookTest.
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

# The launcher looks for the book trailer among the last 7999 bytes after it; everything the
# signer adds (its alignment padding and the certificate table) lands behind the trailer.
room=7999
behind_trailer() { echo $(($(stat -c %s "$2") - $(stat -c %s "$1"))); }  # UNSIGNED SIGNED
sign() {  # UNSIGNED SIGNED [osslsigncode options]
  local in=$1 signed=$2
  shift 2
  rm -f "$signed"  # osslsigncode does not overwrite
  osslsigncode sign -certs publisher.pem -key publisher.key "$@" -n "Sample book" \
      -in "$in" -out "$signed" >/dev/null
}
sign_within_room() {  # UNSIGNED SIGNED
  sign "$1" "$2"
  local bytes
  bytes=$(behind_trailer "$1" "$2")
  if [ "$bytes" -gt "$room" ]; then
    echo "signing $1 with one certificate put $bytes bytes behind the book trailer, more" \
         "than the $room the launcher looks through: the signed-book tests need one within it" >&2
    exit 1
  fi
  echo "$2: $bytes bytes behind the book trailer"
}

tool build "Z:$sample" --main index.html --launcher "Z:$launcher" -o "Z:$out/book.exe" -q
sign_within_room book.exe book-signed.exe
: > chain.pem
for i in $(seq 1 40); do
  certificate "extra$i"
  cat "extra$i.pem" >> chain.pem
  sign book.exe book-too-big.exe -ac chain.pem
  big=$(behind_trailer book.exe book-too-big.exe)
  [ "$big" -le "$room" ] || break
done
if [ "$big" -le "$room" ]; then
  echo "40 extra certificates put only $big bytes behind the book trailer, not more than" \
       "the $room the launcher looks through" >&2
  exit 1
fi
echo "book-too-big.exe: $big bytes behind the book trailer ($i extra certificates)"
tool build "Z:$sample" --main index.html --launcher "Z:$launcher" -o "Z:$out/book-dressed.exe" -q \
    --icon "Z:$icon" --title "Sample book" --publisher "Harbour Press" --book-version 3.2.1
sign_within_room book-dressed.exe book-dressed-signed.exe
