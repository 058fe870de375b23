// The extractor's tests need the one application object that owns the progress dialog.
#include <gtest/gtest.h>

#include "platform/forms/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::unique_ptr<TApplication> application = TApplication::Create();
  application->SetTitle("Pagorin Quivo");
  return RUN_ALL_TESTS();
}
