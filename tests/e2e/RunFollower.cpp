// Runs followed to their end: message boxes answered as a reader would, exit codes taken.
#include "tests/e2e/RunFollower.h"

#include <regex>
#include <sstream>

#include "tests/e2e/TopWindows.h"

namespace e2e {

std::optional<std::string> RunOutcome::ReportText() const {
  for (const MessageBoxSeen& box : boxes)
    if (box.caption == "Application Error") return box.text;
  return std::nullopt;
}

std::optional<std::string> RunOutcome::ReportClass(const std::string& exeName) const {
  const auto text = ReportText();
  if (!text) return std::nullopt;
  const std::string module =
      std::regex_replace(exeName, std::regex(R"([.\\^$|()\[\]{}*+?])"), R"(\$&)");
  const std::regex form("Exception (\\w+) in module " + module +
                        R"( at [0-9A-F]{8}\.\r?\n[^\r\n]*\.)");
  std::smatch parts;
  if (!std::regex_match(*text, parts, form)) return std::nullopt;
  return parts[1].str();
}

bool RunOutcome::ToldDamaged(const std::string& title) const {
  return exitCode == kDamagedBookExitCode && boxes.size() == 1 && boxes[0].caption == title &&
         boxes[0].text == kDamagedBookText;
}

bool RunOutcome::EndedCleanly(const std::string& exeName) const {
  if (!exitCode) return false;
  if (ToldDamaged()) return true;
  // Only the launcher's own report may appear; any other box captioned with the application
  // title would mean an error escaped into a message handler, anything else a crash.
  size_t reports = 0;
  for (const MessageBoxSeen& box : boxes) {
    if (box.caption != "Application Error") return false;
    ++reports;
  }
  if (*exitCode == 0) return reports == 0;
  return *exitCode == 1 && reports == 1 && ReportClass(exeName).has_value();
}

std::string RunOutcome::Describe() const {
  std::ostringstream out;
  if (exitCode)
    out << "exit " << *exitCode;
  else
    out << "still running at the bound";
  for (const MessageBoxSeen& box : boxes) out << "; box \"" << box.caption << "\": " << box.text;
  return out.str();
}

RunFollower::RunFollower(Process process, DWORD boundMs)
    : process_(std::move(process)), started_(GetTickCount64()), deadline_(started_ + boundMs) {}

bool RunFollower::Poll() {
  if (over_) return true;
  for (const WindowInfo& window : TopWindowsOf(process_.Id())) {
    if (!window.Shown() || window.className != kDialogClass || answered_.contains(window.handle))
      continue;
    const auto box = WaitForMessageBox(process_, window.caption, 0);
    if (!box) continue;
    answered_.insert(box->handle);
    outcome_.boxes.push_back(*box);
    // The system may first offer to debug the failing program; the reader declines.
    Answer(*box, box->caption == "Application Error" ? IDOK : IDNO);
    if (box->caption != "Application Error") Dismiss(*box);
  }
  if (const auto code = process_.Wait(0)) {
    outcome_.exitCode = code;
    over_ = true;
  } else if (GetTickCount64() >= deadline_) {
    over_ = true;  // the Process object ends the run when it goes
  }
  if (over_) outcome_.seconds = static_cast<double>(GetTickCount64() - started_) / 1000.0;
  return over_;
}

RunOutcome FollowToEnd(Process process, DWORD boundMs) {
  RunFollower follower(std::move(process), boundMs);
  while (!follower.Poll()) Sleep(20);
  return follower.Outcome();
}

}  // namespace e2e
