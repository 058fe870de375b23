// A stub that can be dressed, laid out by hand with the launcher's kinds of resources last as
// the launcher is linked, a publisher's icon of three sizes, and dressing options that use
// every text: the fixtures of the dressing tests, in the library and through the executable.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ToolRun.h"
#include "tests/support/IconFiles.h"
#include "tests/support/MemoryPackage.h"
#include "tests/support/StubImages.h"
#include "tools/bookpack/pe/IconFile.h"
#include "tools/bookpack/pe/PeResources.h"
#include "tools/bookpack/pe/VersionResource.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack::testing {

inline std::u16string U16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

inline Bytes PublisherIcon() {
  return testsupport::IconFileOf({{16, testsupport::BitmapIconImage(16, 0xFF2040C0)},
                                  {32, testsupport::BitmapIconImage(32, 0xFF10A050)},
                                  {256, testsupport::PngIconHeader(256)}});
}

inline Resource Numbered(uint32_t type, uint32_t id, Bytes data) {
  Resource r;
  r.type.id = type;
  r.name.id = id;
  r.language = 0x0409;
  r.data = std::move(data);
  return r;
}

// The launcher's kinds of resources: icon, group, manifest, a named form layout, a string
// table and the version.
inline std::vector<Resource> StubResources() {
  std::string why;
  const auto icon = ParseIconFile(
      testsupport::IconFileOf({{16, testsupport::BitmapIconImage(16, 0xFF000000)}}), why);
  std::vector<Resource> out = {
      Numbered(kResourceIcon, 1, icon->front().data),
      Numbered(kResourceGroupIcon, 1, GroupIconResource(*icon, 1)),
      Numbered(24, 1, book::testing::ToBytes("<assembly>manifest</assembly>")),
      Numbered(6, 1, Bytes{3, 0, 'E', 0, 'x', 0, 't', 0})};
  Resource layout = Numbered(10, 0, book::testing::ToBytes("TPF0 a form layout"));
  layout.name.text = U16("TFMLAUNCHER");
  out.push_back(layout);
  VersionInfo info;
  info.fileVersion = info.productVersion = {1, 0, 0, 0};
  info.texts = {{U16("CompanyName"), U16("Lumbrix")},
                {U16("FileDescription"), U16("Pagorin Quivo book launcher")},
                {U16("FileVersion"), U16("1.0.0.0")}};
  out.push_back(Numbered(kResourceVersion, 1, *BuildVersionResource(info)));
  return out;
}

inline Bytes DressableStub() {
  std::string why;
  auto stub = ReplaceResources(testsupport::BareStubImage(false), StubResources(), why);
  EXPECT_TRUE(stub) << why;
  return stub ? *stub : Bytes{};
}

inline DressingOptions AllOptions(const fs::path& icon) {
  DressingOptions o;
  o.icon = icon;
  o.title =
      "The Lighthouse Cat \xE2\x80\x94 \xC3\x89"
      "dition \xF0\x9F\x90\x88";  // em dash, É, a cat
  o.publisher = "Harbour Press";
  o.version = "2.1.7";
  o.copyright = "\xC2\xA9 2026 Harbour Press";
  return o;
}

}  // namespace bookpack::testing
