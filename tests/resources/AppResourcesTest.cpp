// Reads the application resources back out of this test program, which links them exactly as
// the launcher does: the icon group Explorer shows, the manifest and the version information.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "platform/base/WindowClass.h"
#include "resources/AppResourceIds.h"
#include "tests/support/win/DrawingHandles.h"

namespace {

// The icon group directory as it is stored in an executable (the file's directory entries
// with the image offset replaced by a resource id).
#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width;  // 0 stands for 256
  BYTE height;
  BYTE colorCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInRes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14);

std::string_view ResourceBytes(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(nullptr, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (!loaded) return {};
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// The first icon group's id, or -1 when it has a name (or there is none).
BOOL CALLBACK TakeFirstId(HMODULE, LPCSTR, LPSTR name, LONG_PTR out) {
  *reinterpret_cast<long*>(out) =
      IS_INTRESOURCE(name) ? static_cast<long>(reinterpret_cast<ULONG_PTR>(name)) : -1;
  return FALSE;  // the first one is all we want
}

TEST(AppIcon, IsTheFirstGroupWithSixPalettisedSizes) {
  long first = -1;
  EnumResourceNamesA(nullptr, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, TakeFirstId,
                     reinterpret_cast<LONG_PTR>(&first));
  EXPECT_EQ(first, QUIVO_APP_ICON_ID) << "Explorer shows the first group";

  const std::string_view group =
      ResourceBytes(MAKEINTRESOURCEA(QUIVO_APP_ICON_ID), MAKEINTRESOURCEA(14));
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  GroupIconHeader header;
  std::memcpy(&header, group.data(), sizeof header);
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 6);
  ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(GroupIconEntry));

  const int sizes[] = {256, 128, 96, 48, 32, 16};
  for (int i = 0; i < header.count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    SCOPED_TRACE("image " + std::to_string(i));
    EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]);
    EXPECT_EQ(entry.height == 0 ? 256 : entry.height, sizes[i]);
    EXPECT_EQ(entry.bitCount, 8);
    EXPECT_EQ(entry.planes, 1);

    // The image itself: a 256-colour PNG (palette of 256 entries, 8 bits per index).
    const std::string_view image = ResourceBytes(MAKEINTRESOURCEA(entry.id), MAKEINTRESOURCEA(3));
    ASSERT_EQ(image.size(), entry.bytesInRes);
    ASSERT_GE(image.size(), 8u + 25u + 12u);
    EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    const auto be32 = [&](size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(image.data() + at);
      return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    };
    ASSERT_EQ(image.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(image[24], 8) << "bits per index";
    EXPECT_EQ(image[25], 3) << "palettised";
    const size_t plte = 8 + 12 + 13;
    ASSERT_EQ(image.substr(plte + 4, 4), "PLTE");
    EXPECT_EQ(be32(plte), 256u * 3u) << "256 colours";
  }
}

TEST(AppIcon, LoadsAtEverySize) {
  for (int size : {256, 128, 96, 48, 32, 16}) {
    const TIconHandle icon(static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr),
                                                         MAKEINTRESOURCEA(QUIVO_APP_ICON_ID),
                                                         IMAGE_ICON, size, size, 0)));
    ASSERT_NE(icon.Get(), nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon.Get(), &info));
    // The icon's information comes with copies of its two bitmaps, the caller's to delete.
    const TBitmapHandle colourBitmap(info.hbmColor);
    const TBitmapHandle maskBitmap(info.hbmMask);
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, size);
  }
}

// The program's windows show its icon (in their title bars and on the taskbar): a book made
// with its publisher's icon shows that one there too.
TEST(AppIcon, EveryWindowClassOfTheProgramCarriesIt) {
  RegisterWindowClass({"QuivoIconCheck", &DefWindowProcA});
  WNDCLASSEXA registered{};
  registered.cbSize = sizeof registered;
  ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), "QuivoIconCheck", &registered));
  ASSERT_NE(registered.hIcon, nullptr);
  // LoadIcon hands out one shared icon per resource: the class holds the program's own.
  EXPECT_EQ(registered.hIcon,
            LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(QUIVO_APP_ICON_ID)));
}

TEST(AppManifest, AsksForNoElevationAndCommonControlsOfThisArchitecture) {
  const std::string manifest(
      ResourceBytes(MAKEINTRESOURCEA(QUIVO_MANIFEST_ID), MAKEINTRESOURCEA(24)));
  ASSERT_FALSE(manifest.empty());
  const std::string arch = std::string("processorArchitecture=\"") + QUIVO_EXPECTED_ARCH + "\"";
  const auto commonControls = manifest.find("name=\"Microsoft.Windows.Common-Controls\"");
  ASSERT_NE(commonControls, std::string::npos);
  const auto dependencyEnd = manifest.find("/>", commonControls);
  const std::string dependency = manifest.substr(commonControls, dependencyEnd - commonControls);
  EXPECT_NE(dependency.find("version=\"6.0.0.0\""), std::string::npos) << dependency;
  EXPECT_NE(dependency.find(arch), std::string::npos) << dependency;
  EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
  for (const char* windows : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a",   // 7
                              "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",   // 8
                              "1f676c76-80e1-4239-95bb-83d0f6d0da78",   // 8.1
                              "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})  // 10 and 11
    EXPECT_NE(manifest.find(windows), std::string::npos) << windows;
}

// The forms scale themselves, so the system must not stretch them: the process is aware of
// each display's density where the system has that, and of the system's density otherwise.
TEST(AppManifest, MakesTheProcessDpiAware) {
  const std::string manifest(
      ResourceBytes(MAKEINTRESOURCEA(QUIVO_MANIFEST_ID), MAKEINTRESOURCEA(24)));
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);

  // What the loader made of it, through calls that older systems lack (hence looked up).
  using Context = HANDLE;
  HMODULE user32 = GetModuleHandleA("user32.dll");
  const auto threadContext = reinterpret_cast<Context(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awarenessOf = reinterpret_cast<int(WINAPI*)(Context)>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (threadContext && awarenessOf) {
    EXPECT_EQ(awarenessOf(threadContext()), 2) << "DPI_AWARENESS_PER_MONITOR_AWARE";
  } else {
    const auto isAware = reinterpret_cast<BOOL(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(user32, "IsProcessDPIAware")));
    ASSERT_NE(isAware, nullptr);
    EXPECT_TRUE(isAware());
  }
}

// A manifest the loader rejects is ignored without a word, and the process then gets the old
// common controls from the system folder; with the manifest active, the side-by-side store
// supplies the version 6 assembly instead.
TEST(AppManifest, IsActivatedByTheLoader) {
  HMODULE comctl = LoadLibraryA("comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(comctl, path, MAX_PATH);
  FreeLibrary(comctl);
  std::string lower(path);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("\\winsxs\\"), std::string::npos) << path;
  EXPECT_NE(lower.find("microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos)
      << path;
}

std::string VersionString(const std::vector<char>& block, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0)
    return "<missing>";
  return std::string(value, strnlen(value, length));
}

TEST(AppVersion, NamesTheProductTheMakerAndTheProjectVersion) {
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(self, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(self, 0, size, block.data()));

  EXPECT_EQ(VersionString(block, "ProductName"), "Pagorin Quivo");
  EXPECT_EQ(VersionString(block, "FileDescription"), "Pagorin Quivo book launcher");
  EXPECT_EQ(VersionString(block, "CompanyName"), "Lumbrix");
  EXPECT_EQ(VersionString(block, "FileVersion"), QUIVO_PROJECT_VERSION ".0");
  EXPECT_EQ(VersionString(block, "ProductVersion"), QUIVO_PROJECT_VERSION);

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(QUIVO_VERSION_MINOR, QUIVO_VERSION_MAJOR));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, QUIVO_VERSION_PATCH));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
