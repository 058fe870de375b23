#!/usr/bin/env bash
# Makes the private 32-bit Wine world that runs the product (the 32-bit launcher and
# bookpack.exe) on this 64-bit-only kernel, without touching the system's Wine, its dpkg
# architectures or its apt sources. Idempotent, and quiet when the world is there.
#   wine32-setup.sh [DIR]     (default: ${XDG_CACHE_HOME:-~/.cache}/pagorin-quivo/wine32)
#
# What is in DIR when it is done:
#   root/            Debian's own i386 Wine (the same version as the system's wine64) and the
#                    i386 libraries it opens, unpacked with dpkg-deb -x, never installed;
#   root/usr/bin/qemu-i386   the user-mode emulator that runs every 32-bit process;
#   root/etc/fonts/conf.d/09-wine-own-fonts.conf   shows Wine its own fonts (see below);
#   apt/             the private apt state used to fetch them (sources, lists, status, cache);
#   ready            written last; holds the recipe below, so a changed recipe remakes it.
# scripts/wine32-run.sh runs a program in this world.
set -euo pipefail

# Bump when what this script puts into the world changes.
recipe="wine32-world 3"

dir=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/pagorin-quivo/wine32}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
ready() { [ -f "$dir/ready" ] && [ "$(cat "$dir/ready")" = "$recipe" ]; }
ready && exit 0

# Several build trees (and ctest's fixtures) may ask at once: one makes it, the rest wait.
exec {lock}>"$dir/.lock"
flock "$lock"
ready && exit 0

say() { echo "wine32-setup: $*"; }
say "making the 32-bit Wine world in $dir (once)"
started=$SECONDS
rm -rf "$dir/root" "$dir/ready" "$dir/debs"
mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" \
         "$dir/apt/preferences.d" "$dir/debs" "$dir/root"
: >"$dir/apt/status"

# The private sources: the system's own Debian entries as they are (so the archive's address
# comes from this machine, never from this repository), and the backports suite of the same
# archive for the emulator: bookworm's qemu 7.2 shares one descriptor table between the
# threads of a process, so thread-local storage breaks after any signal and Wine's service
# processes crash; the one in backports keeps them apart.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
rm -f "$dir/apt/sources.list.d/"*
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$dir/apt/sources.list.d/system.list"
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && cp "$f" "$dir/apt/sources.list.d/"
done
python3 - "$codename" "$dir/apt/sources.list.d" >"$dir/apt/sources.list.d/zz-backports.sources" <<'EOF'
import glob, re, sys
codename, folder = sys.argv[1], sys.argv[2]
archive, keyring = None, None
for path in sorted(glob.glob(folder + "/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            key, value = line.split(":", 1)
            fields[key.strip()] = value.strip()
        if codename in fields.get("Suites", "").split() and "deb" in fields.get("Types", "").split():
            archive, keyring = fields["URIs"].split()[0], fields.get("Signed-By")
for path in sorted(glob.glob(folder + "/*.list")):
    for line in open(path):
        m = re.match(r"\s*deb\s+(\[[^]]*\]\s+)?(\S+)\s+(\S+)", line)
        if archive is None and m and m.group(3) == codename:
            archive = m.group(2)
if archive is None:
    sys.exit("wine32-setup: no Debian archive for %s in the system's apt sources" % codename)
print("Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main" % (archive, codename))
if keyring:
    print("Signed-By: %s" % keyring)
EOF

cat >"$dir/apt/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$dir/apt/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$dir/apt/preferences.d";
Dir::State "$dir/apt";
Dir::State::Lists "$dir/apt/lists";
Dir::State::status "$dir/apt/status";
Dir::Cache "$dir/apt/cache";
APT::Architectures { "amd64"; "i386"; };
APT::Install-Recommends "false";
APT::Install-Suggests "false";
APT::Sandbox::User "root";
EOF
apt() { APT_CONFIG="$dir/apt/apt.conf" "$@"; }

say "reading the package lists"
apt apt-get update -qq >"$dir/apt/update.log" 2>&1 || { cat "$dir/apt/update.log" >&2; exit 1; }

# Wine's 32-bit side talks to the system's own wineserver, which only accepts a client of
# its own protocol: take exactly the system's Wine version.
version=$(dpkg-query -W -f='${Version}' wine64)
wanted=(wine32:i386="$version" libwine:i386="$version" wine32-preloader:i386="$version"
        fonts-wine="$version"
        # What Wine's X11 driver and font code open at run time (recommended, not required,
        # by the packages, so apt would not bring them).
        libx11-6:i386 libxext6:i386 libxrender1:i386 libxi6:i386 libxrandr2:i386
        libxcursor1:i386 libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386
        libxxf86vm1:i386 libfreetype6:i386 libfontconfig1:i386 fontconfig-config)
# Every package an empty system would need for them: the closure, as apt resolves it.
apt apt-get install -s -qq "${wanted[@]}" >"$dir/apt/closure.log" 2>&1 ||
  { cat "$dir/apt/closure.log" >&2; exit 1; }
mapfile -t closure < <(awk '$1 == "Inst" {
    name = $2; ver = $3; gsub(/[()]/, "", ver); arch = $NF; gsub(/[\[\])]/, "", arch)
    if (name ~ /:i386$/) print name "=" ver
    else if (arch == "all") print name "=" ver }' "$dir/apt/closure.log")
[ ${#closure[@]} -gt 0 ] || { echo "wine32-setup: apt resolved nothing" >&2; exit 1; }

say "downloading ${#closure[@]} packages and the emulator"
(cd "$dir/debs" &&
  apt apt-get download -qq "${closure[@]}" >/dev/null &&
  apt apt-get download -qq -t "$codename-backports" qemu-user >/dev/null)

for deb in "$dir/debs/"*.deb; do
  case $(basename "$deb") in
    qemu-user_*) ;;
    *) dpkg-deb -x "$deb" "$dir/root" ;;
  esac
done
mkdir -p "$dir/qemu"
dpkg-deb -x "$dir/debs/"qemu-user_*.deb "$dir/qemu"
qemu_version=$(dpkg-deb -f "$dir/debs/"qemu-user_*.deb Version)
install -m 755 "$dir/qemu/usr/bin/qemu-i386" "$dir/root/usr/bin/qemu-i386"
rm -rf "$dir/qemu"
# The emulator must be a program of its own (no host libraries of another release).
if readelf -l "$dir/root/usr/bin/qemu-i386" | grep 'INTERP' >/dev/null; then  # grep reads it all: no broken pipe
  echo "wine32-setup: qemu-user $qemu_version has no static qemu-i386" >&2; exit 1
fi

# What the packages' install scripts would have done.
# libwine's: Wine's builtin zlib1.dll, made from mingw's DLL with Wine's builtin mark.
zin=$dir/root/usr/i686-w64-mingw32/lib/zlib1.dll
zout=$dir/root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll
{ head -c 64 "$zin"; printf 'Wine builtin DLL'; printf '\0%.0s' $(seq 16); tail -c +97 "$zin"; } >"$zout"
# libc-bin's: the dynamic loader's cache, for the i386 loader that runs inside the root.
[ -f "$dir/root/etc/ld.so.conf" ] || echo 'include /etc/ld.so.conf.d/*.conf' >"$dir/root/etc/ld.so.conf"
ldconfig -r "$dir/root"
# fontconfig's: a cache folder inside the root (the emulated library looks there first).
mkdir -p "$dir/root/var/cache/fontconfig"
# The emulator looks up every path in the root first, so the one font package that came along
# (DejaVu) would hide all the system's fonts: without it, this Wine sees the fonts that the
# system's wine64 sees.
rm -rf "$dir/root/usr/share/fonts"
# Wine 8 as Debian builds it never reads the fonts of its own data folder (the system's wine64
# does not either): without them the caption buttons' Marlett glyphs come out as the letters
# "0 1 r" of a fallback font, and dialogs are set in Liberation Sans instead of Wine's Tahoma.
# Wine also takes every font that fontconfig lists, so the emulated fontconfig is told of that
# folder (the emulator finds it in the root: fonts-wine of the same version as Wine).
mkdir -p "$dir/root/etc/fonts/conf.d"
cat >"$dir/root/etc/fonts/conf.d/09-wine-own-fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- Written by wine32-setup.sh: Wine's own fonts (Marlett, Tahoma, ...) for Wine. -->
<fontconfig>
  <dir>/usr/share/wine/fonts</dir>
</fontconfig>
EOF

# Wine starts every new process by executing <bindir>/wine-preloader; this kernel cannot run
# the 32-bit preloader itself, so the emulator runs it, with the root as its library root.
preloader=$dir/root/usr/lib/wine/wine-preloader
mv "$preloader" "$preloader.i386"
cat >"$preloader" <<EOF
#!/bin/sh
# Written by wine32-setup.sh: runs Wine's 32-bit preloader under user-mode emulation.
exec "$dir/root/usr/bin/qemu-i386" -L "$dir/root" "$preloader.i386" "\$@"
EOF
chmod 755 "$preloader"

rm -rf "$dir/debs" "$dir/apt/cache/archives/"*.deb
echo "$recipe" >"$dir/ready"
say "ready in $((SECONDS - started)) s: Wine $version (i386), qemu-i386 $qemu_version"
