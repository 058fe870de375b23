// The hostile stubs that the Linux tool and bookpack.exe must refuse alike, with the reason
// each gives: list, verify and a dressing build name it as it stands here.
#pragma once

#include <string>
#include <vector>

#include "tests/support/StubImages.h"

namespace bookpack::testing {

struct HostileStub {
  std::string label;
  std::vector<unsigned char> stub;
  std::string reason;  // after "it " or "the launcher part "
};

inline std::vector<unsigned char> ResourcesAtFileOffsetZero() {
  std::vector<unsigned char> stub = testsupport::BareStubImage();
  testsupport::StorePe32(stub, testsupport::kStubSections + 40 + 20, 0);
  return stub;
}

inline std::vector<HostileStub> HostileStubsForTheTool() {
  return {
      {"4,000 names on one directory of 4,000 languages",
       testsupport::StubWithResourceSection(testsupport::SharedResourceTree(4000, 4000, 64)),
       "has a resource section whose directories point at one entry (at 0x8128) 4000 times"},
      {"the section's data at file offset 0", ResourcesAtFileOffsetZero(),
       "has a section whose data begins at file offset 0x0, inside its headers (which end at "
       "0x1C8)"},
  };
}

}  // namespace bookpack::testing
