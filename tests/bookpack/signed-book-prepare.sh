#!/usr/bin/env bash
# Makes the signed books that SignedBookTest runs and reports on: the sample book packed by
# bookpack.exe onto the launcher and signed with osslsigncode, with certificates made here with
# openssl:
#   book-signed.exe          one small self-signed certificate;
#   book-chain-signed.exe    as publishers sign: an RSA-3072 publisher certificate and its
#                            RSA-4096 issuing intermediate (no root), and an RFC 3161 time stamp
#                            whose token carries its authority's chain, from a time stamp
#                            authority served here on 127.0.0.1 (openssl ts -reply behind a small
#                            HTTP responder): a certificate table of more than 10,000 bytes;
#   book-dual-signed.exe     that book signed a second time with SHA-512 (-nest);
#   book-changed-signed.exe  a book with 2000 bytes appended after building, then signed;
#   book-outside-signed.exe  book-chain-signed.exe with a certificate table entry that names more bytes
#                            than the file holds;
#   book-dressed-signed.exe  dressed with an icon and version texts before signing.
# A set-up step only (the ctest fixture signed_books): what the launcher and bookpack.exe make
# of the books is checked by SignedBookTest.
#   signed-book-prepare.sh WINE_RUN WINE_STATE BOOKPACK_EXE LAUNCHER_EXE SAMPLE_BOOK OUT_DIR ICON
set -euo pipefail
wine_run=$1 state=$2 bookpack=$3 launcher=$4 sample=$5 out=$6 icon=$7
rm -rf "$out"
mkdir -p "$out"
cd "$out"
tool() { "$wine_run" "$state" "$bookpack" "$@"; }
sign() { osslsigncode sign -n "Sample book" "$@" >/dev/null; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout publisher.key -out publisher.pem -days 2 \
    -subj "/CN=Pagorin Quivo test publisher" 2>/dev/null

# certify NAME BITS ISSUER EXTENSIONS: a certificate for NAME with a new key, issued by ISSUER
# (self-signed when ISSUER is NAME), with a subject as long as commercial ones are.
certify() {
  local name=$1 bits=$2 issuer=$3 extensions=$4
  openssl req -new -newkey "rsa:$bits" -nodes -keyout "$name.key" -out "$name.csr" \
      -subj "/C=GB/ST=Devon/L=Salcombe/O=Pagorin Quivo Test Services Limited/OU=Certificates for tests/CN=Pagorin Quivo test $name" \
      2>/dev/null
  printf '%b' "$extensions" > "$name.ext"
  if [[ $issuer == "$name" ]]; then
    openssl x509 -req -in "$name.csr" -signkey "$name.key" -days 30 -sha256 \
        -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  else
    openssl x509 -req -in "$name.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -CAcreateserial \
        -days 30 -sha256 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  fi
}
ca='basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n'
# What an issuing authority writes into every certificate it issues: where its revocation
# list, its status service and its own certificate are published.
published() {
  printf 'crlDistributionPoints=URI:http://crl.quivo-tests.test/%s.crl\n' "$1"
  printf 'authorityInfoAccess=OCSP;URI:http://ocsp.quivo-tests.test/%s,caIssuers;URI:http://certs.quivo-tests.test/%s.crt\n' "$1" "$1"
  printf 'authorityKeyIdentifier=keyid,issuer\n'
}
issued='subjectKeyIdentifier=hash\nbasicConstraints=critical,CA:false\n'
certify code-root 4096 code-root "$ca"
certify code-ca 4096 code-root "$ca$(published code-root)\ncertificatePolicies=2.5.29.32.0\n"
certify code-publisher 3072 code-ca "$issued$(published code-ca)
keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\ncertificatePolicies=2.23.140.1.4.1\n"
certify tsa-root 4096 tsa-root "$ca"
certify tsa-ca 4096 tsa-root "$ca$(published tsa-root)\ncertificatePolicies=2.5.29.32.0\n"
certify tsa 3072 tsa-ca "$issued$(published tsa-ca)
keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"
cat code-publisher.pem code-ca.pem > code-chain.pem
cat tsa-ca.pem tsa-root.pem > tsa-chain.pem

echo 01 > tsa.serial
cat > tsa.cnf <<CONF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $out/tsa.serial
crypto_device = builtin
signer_cert = $out/tsa.pem
signer_key = $out/tsa.key
certs = $out/tsa-chain.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = yes
ess_cert_id_alg = sha256
CONF

# The time stamp authority: one answer per POST, on a port of the system's choosing, on the
# loopback address only.
cat > tsa.py <<'PY'
import http.server, subprocess, sys
class Stamp(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile",
                                "/dev/stdin", "-out", "/dev/stdout"], input=query,
                               capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Stamp)
print(server.server_port, flush=True)
server.serve_forever()
PY
coproc TSA { exec python3 tsa.py "$out/tsa.cnf"; }
trap 'kill "$TSA_PID" 2>/dev/null || true' EXIT
read -r port <&"${TSA[0]}"
stamp=(-ts "http://127.0.0.1:$port")

tool build "Z:$sample" --main index.html --launcher "Z:$launcher" -o "Z:$out/book.exe" -q
sign -certs publisher.pem -key publisher.key -in book.exe -out book-signed.exe
sign -certs code-chain.pem -key code-publisher.key -h sha256 "${stamp[@]}" \
    -in book.exe -out book-chain-signed.exe
sign -nest -certs code-chain.pem -key code-publisher.key -h sha512 "${stamp[@]}" \
    -in book-chain-signed.exe -out book-dual-signed.exe

# How many bytes a signature takes is the signer's choice (keys, certificates, attributes,
# padding), so what the tests stand on is measured here: the launcher scans the last 7999 bytes
# behind the book trailer, the one-certificate book must lie within them (the scan finds it) and
# the chain-signed one beyond them (only the signature's own place finds it).
room=7999
behind_trailer() { echo $(($(stat -c %s "$2") - $(stat -c %s "$1"))); }  # UNSIGNED SIGNED
small=$(behind_trailer book.exe book-signed.exe)
chain=$(behind_trailer book.exe book-chain-signed.exe)
echo "signed books: $small and $chain bytes behind the book trailer (the scan reaches $room)"
if [ "$small" -gt "$room" ] || [ "$chain" -le "$room" ]; then
  echo "the signed-book tests need the one-certificate signature within $room bytes and the" \
       "chain's beyond them" >&2
  exit 1
fi

cp book.exe book-changed.exe
head -c 2000 /dev/zero | tr '\0' 'x' >> book-changed.exe
sign -certs code-chain.pem -key code-publisher.key -h sha256 "${stamp[@]}" \
    -in book-changed.exe -out book-changed-signed.exe

# The certificate table's size sits in the PE header's security directory entry, the fifth
# directory: 128 bytes into the optional header of a 32-bit image, 144 into a 64-bit one.
python3 - book-chain-signed.exe book-outside-signed.exe <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
entry = optional + (128 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 144)
offset, size = struct.unpack_from("<II", data, entry)
struct.pack_into("<I", data, entry + 4, size + 8)
open(sys.argv[2], "wb").write(data)
PY

tool build "Z:$sample" --main index.html --launcher "Z:$launcher" -o "Z:$out/book-dressed.exe" -q \
    --icon "Z:$icon" --title "Sample book" --publisher "Harbour Press" --book-version 3.2.1
sign -certs publisher.pem -key publisher.key -in book-dressed.exe -out book-dressed-signed.exe
