// The navigation rule: the scheme first, then, for files, the path normalised the way Windows
// resolves it and compared with the book folder.
#include "platform/browser/NavigationRule.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string_view>

#include "BookFormat/DeviceNames.h"

namespace {

// Longest address handed to the shell; a longer one is no reader's link.
constexpr size_t kMaxShellAddress = 2048;

// Files that Windows runs, installs, mounts or hands to a program that runs what they hold,
// rather than showing them as a page: each extension between dots. The list is Microsoft's
// "Blocked attachments in Outlook" (its level-1 file types, as published for current Windows
// and Microsoft 365: what the mail program refuses to open because it runs), and beside it
// what that list leaves to other defences but the shell still runs: libraries and drivers,
// PowerShell modules, web archives (which run their scripts as a local page), the shell's
// search, library and settings shortcuts, app packages and their installer files, remote
// desktop connections, disk images (mounted, their files losing the download's mark), theme
// packs and Office add-in manifests.
constexpr char kProgramExtensions[] =
    // the first level of the blocked attachments
    ".ade.adp.app.application.appref-ms.asp.aspx.asx.bas.bat.bgi.cab.cer.chm.cmd.cnt.com.cpl"
    ".crt.csh.der.diagcab.exe.fxp.gadget.grp.hlp.hpj.hta.htc.inf.ins.isp.its.jar.jnlp.js.jse"
    ".ksh.lnk.mad.maf.mag.mam.maq.mar.mas.mat.mau.mav.maw.mcf.mda.mdb.mde.mdt.mdw.mdz.msc.msh"
    ".msh1.msh2.mshxml.msh1xml.msh2xml.msi.msp.mst.msu.ops.osd.pcd.pif.pl.plg.prf.prg"
    ".printerexport.ps1.ps1xml.ps2.ps2xml.psc1.psc2.psd1.psdm1.pst.py.pyc.pyo.pyw.pyz.pyzw.reg"
    ".scf.scr.sct.settingcontent-ms.shb.shs.theme.tmp.url.vb.vbe.vbp.vbs.vhd.vhdx.vsmacros.vsw"
    ".webpnp.website.ws.wsb.wsc.wsf.wsh.xbap.xll.xnk"
    // what the shell runs beyond it
    ".dll.ocx.sys.drv.psm1.mht.mhtml.library-ms.search-ms.searchconnector-ms.appx.appxbundle"
    ".msix.msixbundle.appinstaller.rdp.iso.img.themepack.deskthemepack.vsto.";

wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}
bool IsLetter(wchar_t c) { return Lower(c) >= L'a' && Lower(c) <= L'z'; }

// Whether the text begins with `lowerCase`, ignoring the case of ASCII letters.
bool StartsWith(const wchar_t* text, const char* lowerCase) {
  for (; *lowerCase != 0; ++text, ++lowerCase)
    if (Lower(*text) != static_cast<unsigned char>(*lowerCase)) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A file URL's path into `path` (kNavigationPathCapacity characters), up to the page's own
// place ("#page5") or a query, with its escapes read as UTF-8, the way the control writes
// them. False when the bytes are no UTF-8 or the path is too long, and when an escape is
// malformed, unless `literalBadEscapes`: then a "%" without two hex digits stays as it is,
// the way the control reads a plain path.
bool UrlPath(const wchar_t* text, wchar_t* path, bool literalBadEscapes = false) {
  char bytes[kNavigationPathCapacity * 3];
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(std::wcscspn(text, L"#?")), bytes,
                          sizeof bytes, nullptr, nullptr);
  int decoded = 0;
  for (int i = 0; i < size; ++i) {
    char c = bytes[i];
    if (c == '%') {
      const int high = i + 2 < size ? HexValue(bytes[i + 1]) : -1;
      const int low = high < 0 ? -1 : HexValue(bytes[i + 2]);
      if (low >= 0) {
        c = static_cast<char>(high * 16 + low);
        i += 2;
        // An escaped NUL would end the name early, and no file name holds a control character.
        if (static_cast<unsigned char>(c) < 0x20) return false;
      } else if (!literalBadEscapes) {
        return false;
      }
    }
    bytes[decoded++] = c;
  }
  const int length = decoded == 0
                         ? 0
                         : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, decoded, path,
                                               static_cast<int>(kNavigationPathCapacity) - 1);
  path[length] = 0;
  return length > 0;
}

// A full path on a drive ("C:\..." or "C:/...") into `normal` (kNavigationPathCapacity
// characters), with "." and ".." resolved and one "\" between names. False for every other
// form (relative, UNC, device, "\\?\"), for ".." above the drive, for characters no file name
// holds, for a path too long, and for names that end in a dot or a space, which Windows strips,
// so that the name read here and the file opened could differ.
bool NormalPath(const wchar_t* path, wchar_t* normal) {
  if (!IsLetter(path[0]) || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/')) return false;
  size_t length = 2;
  normal[0] = path[0];
  normal[1] = L':';
  for (const wchar_t* name = path + 3;; ++name) {
    const wchar_t* end = name + std::wcscspn(name, L"\\/");
    const size_t size = static_cast<size_t>(end - name);
    if (size == 2 && name[0] == L'.' && name[1] == L'.') {
      if (length == 2) return false;
      while (normal[--length] != L'\\') {
      }
    } else if (size > 1 || (size == 1 && name[0] != L'.')) {
      if (end[-1] == L'.' || end[-1] == L' ' || length + 1 + size >= kNavigationPathCapacity)
        return false;
      normal[length++] = L'\\';
      for (; name < end; ++name) {
        if (*name < 0x20 || std::wcschr(L"<>:\"|?*", *name) != nullptr) return false;
        normal[length++] = *name;
      }
    }
    name = end;
    if (*name == 0) {
      normal[length] = 0;
      return true;
    }
  }
}

TNavigation DecideFile(const wchar_t* path, const wchar_t* bookFolder, wchar_t* file) {
  wchar_t normal[kNavigationPathCapacity];
  wchar_t folder[kNavigationPathCapacity];
  if (!NormalPath(path, normal) || !NormalPath(bookFolder, folder)) return TNavigation::Refused;
  const int length = static_cast<int>(std::wcslen(folder));
  if (static_cast<int>(std::wcslen(normal)) <= length + 1 || normal[length] != L'\\' ||
      CompareStringOrdinal(normal, length, folder, length, TRUE) != CSTR_EQUAL) {
    return TNavigation::Refused;
  }
  // A device name opens the device wherever it stands, so no component below the folder may be
  // one.
  for (const wchar_t* name = normal + length + 1; *name != 0;) {
    const size_t size = std::wcscspn(name, L"\\");
    char32_t component[kNavigationPathCapacity];
    for (size_t i = 0; i < size; ++i) component[i] = static_cast<char32_t>(name[i]);
    if (book::IsWindowsDeviceName(std::u32string_view(component, size)))
      return TNavigation::Refused;
    name += size;
    if (*name != 0) ++name;
  }
  const wchar_t* extension = std::wcsrchr(normal, L'.');  // with its dot
  if (extension != nullptr && extension > std::wcsrchr(normal, L'\\')) {
    for (const char* listed = kProgramExtensions; listed[1] != 0;
         listed = std::strchr(listed + 1, '.')) {
      size_t i = 0;
      while (extension[i] != 0 && Lower(extension[i]) == static_cast<unsigned char>(listed[i])) ++i;
      if (extension[i] == 0 && listed[i] == '.') return TNavigation::Refused;
    }
  }
  if (file != nullptr) std::wcscpy(file, normal);
  return TNavigation::BookPage;
}

// The control reads a plain path the way it reads a file URL's path: "#" begins the page's
// own place and "%41" is an escape, so "setup.exe#x" opens setup.exe. The path is judged that
// way, and as it is written too, in case a control takes it literally: both readings must be
// a book page, and `file` receives the control's.
TNavigation DecidePlainPath(const wchar_t* path, const wchar_t* bookFolder, wchar_t* file) {
  wchar_t asUrl[kNavigationPathCapacity];
  if (!UrlPath(path, asUrl, true) || DecideFile(path, bookFolder, nullptr) != TNavigation::BookPage)
    return TNavigation::Refused;
  return DecideFile(asUrl, bookFolder, file);
}

// Web and mail addresses go to the shell whole, so only plain printable ASCII without quotes
// (which could end the address inside a command line) is handed on.
TNavigation DecideShell(const wchar_t* url) {
  size_t length = 0;
  for (; url[length] != 0; ++length)
    if (url[length] <= L' ' || url[length] >= 0x7F || url[length] == L'"')
      return TNavigation::Refused;
  return length > kMaxShellAddress ? TNavigation::Refused : TNavigation::Shell;
}

}  // namespace

TNavigation DecideNavigation(const wchar_t* url, const wchar_t* bookFolder, bool topFrame,
                             wchar_t* file) {
  if (!topFrame) return TNavigation::InPage;
  if (IsLetter(url[0]) && url[1] == L':') return DecidePlainPath(url, bookFolder, file);
  if (StartsWith(url, "javascript:") || (StartsWith(url, "about:blank") && url[11] == 0)) {
    return TNavigation::InPage;
  }
  if (StartsWith(url, "http://") || StartsWith(url, "https://") || StartsWith(url, "mailto:")) {
    return DecideShell(url);
  }
  if (!StartsWith(url, "file:")) return TNavigation::Refused;

  // "file:///C:/...", "file://C:\..." (as Wine writes it), "file://localhost/C:/...",
  // "file:/C:/..." and "file:C:/..." name a drive; "file://server/share" and
  // "file:////server/share" name a share, which NormalPath refuses.
  const wchar_t* rest = url + 5;
  if (rest[0] == L'/' && rest[1] == L'/') {
    rest += 2;
    if (StartsWith(rest, "localhost/")) rest += 9;
  }
  if (*rest == L'/') ++rest;
  wchar_t path[kNavigationPathCapacity];
  return UrlPath(rest, path) ? DecideFile(path, bookFolder, file) : TNavigation::Refused;
}
