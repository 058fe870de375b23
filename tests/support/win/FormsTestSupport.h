// What the windowing tests share: a fixture that makes the application object for each test,
// a watcher that finds, reads and dismisses the application's error box from another thread,
// and a loop that runs messages until a condition holds or time is up.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/Application.h"

constexpr char kTestTitle[] = "Quivo Forms Test";

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FApplication = TApplication::Create();
    FApplication->Initialize();
    FApplication->SetTitle(kTestTitle);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<TApplication> FApplication;
};

// Runs the application's messages until done() holds or the time is up; returns done().
inline bool RunMessagesUntil(const std::function<bool()>& done, int milliseconds = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    Application().ProcessMessages();
    Sleep(5);
  }
  return done();
}

// Watches for message boxes captioned with the test title, records each one's text and
// closes it with OK, until destroyed.
class TErrorBoxWatcher {
 public:
  TErrorBoxWatcher() : FThread([this] { Watch(); }) {}
  ~TErrorBoxWatcher() {
    FStop = true;
    FThread.join();
  }
  // Texts of the boxes seen so far; read on the GUI thread once the box call has returned.
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FTexts;
  }

 private:
  void Watch() {
    while (!FStop) {
      if (HWND box = FindWindowA("#32770", kTestTitle)) {
        char text[512] = {};
        // The box's text control has the identifier 0xFFFF.
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        {
          std::lock_guard<std::mutex> lock(FMutex);
          FTexts.emplace_back(text);
        }
        SendMessageA(box, WM_COMMAND, IDOK, 0);
        // Wait until it is gone, so one box is not counted twice.
        while (IsWindow(box) && !FStop) Sleep(5);
      }
      Sleep(10);
    }
  }
  std::atomic<bool> FStop{false};
  mutable std::mutex FMutex;
  std::vector<std::string> FTexts;
  std::thread FThread;
};
