// The launcher window: the browser route, the viewer route and the watch over the viewer.
#include "Main/LauncherWindow.h"

#include "platform/base/WideText.h"
#include "platform/files/FileSystem.h"
#include "platform/forms/Application.h"
#include "platform/registry/Registry.h"

namespace {

constexpr char kViewerKey[] = "Software\\Lumbrix\\Pagorin";
constexpr char kViewerValue[] = "AppPath";

// The viewer's installer is a 32-bit program, so on 64-bit Windows its registration lies in the
// 32-bit view of the registry, the only view the 32-bit launcher sees. The 64-bit build asks for
// that view by name so that both builds find the same viewer on every machine; a value present
// only in the 64-bit view is not seen by either. The 32-bit build keeps the plain access, which
// every Windows it runs on accepts.
#ifdef _WIN64
constexpr REGSAM kViewerKeyAccess = KEY_READ | KEY_WOW64_32KEY;
#else
constexpr REGSAM kViewerKeyAccess = KEY_READ;
#endif

}  // namespace

TfmLauncher::TfmLauncher(TComponent* AOwner) : TForm(AOwner, "TfmLauncher") {
  PublishField("Label1", Label1);
  PublishField("WebBrowser", WebBrowser);
  PublishField("tmProcessChecking", tmProcessChecking);
  PublishMethod("FormCreate", [this](TObject* Sender) { FormCreate(Sender); });
  PublishMethod("tmProcessCheckingTimer",
                [this](TObject* Sender) { tmProcessCheckingTimer(Sender); });
  LoadLayout();
}

std::unique_ptr<TComponent> TfmLauncher::CreateStoredComponent(const std::string& className) {
  if (className == "TWebBrowser") return std::make_unique<TWebBrowser>(this);
  return TForm::CreateStoredComponent(className);
}

// ShowBook always ends the watch before it returns; this covers a window released while it
// still holds a viewer's handles, so no handle outlives the window.
TfmLauncher::~TfmLauncher() { EndViewerWatch(); }

void TfmLauncher::EndViewerWatch() {
  if (tmProcessChecking) tmProcessChecking->SetEnabled(false);
  FProcessInfo.Close();
}

void TfmLauncher::FormCreate(TObject*) {
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  SetBounds(area.left, area.top, area.right - area.left, area.bottom - area.top);
  WebBrowser->SetAlign(alClient);
}

int TfmLauncher::ShowBook(const std::string& FileName) {
  if (!FileExists(FileName)) return mrCancel;

  if (!SameText(ExtractFileExt(FileName), ".opf")) {
    // The book's pages stay in the window, and the page has the keyboard whenever the window
    // is active.
    WebBrowser->SetPageFolder(
        WideFrom(CP_ACP, FBookFolder.empty() ? ExtractFileDir(FileName) : FBookFolder).c_str());
    SetActiveControl(WebBrowser);
    WebBrowser->Navigate(WideFrom(CP_ACP, FileName));
    return ShowModal();
  }

  if (!StartViewer(FileName)) return mrCancel;
  // However the wait is left, the watch ends with it: also when switching the timer on raises
  // (the viewer then runs on by itself; closing our handles does not end it).
  struct TWatchEnd {
    TfmLauncher& Form;
    ~TWatchEnd() { Form.EndViewerWatch(); }
  } const watchEnd{*this};
  FViewerClosed = false;
  tmProcessChecking->SetEnabled(true);
  // One message at a time, sleeping while none is pending; the timer's ticks bound the sleep.
  do {
    Application().HandleMessage();
  } while (!FViewerClosed);
  return mrCancel;
}

bool TfmLauncher::StartViewer(const std::string& FileName) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  const std::string viewer = GetViewerPath();
  if (!FileExists(viewer)) return false;

  std::string commandLine = "\"" + viewer + "\" \"" + FileName + "\"";
  // The ANSI call may write into the command line, so it gets a buffer of its own.
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                     nullptr, nullptr, &startup, &FProcessInfo)) {
    return true;
  }
  FProcessInfo.Forget();  // a failed start leaves no handle to close
  return false;
}

std::string TfmLauncher::GetViewerPath() {
  std::string path;
  TRegistry registry;
  registry.SetAccess(kViewerKeyAccess);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (registry.KeyExists(kViewerKey)) {
    registry.OpenKeyReadOnly(kViewerKey);
    path = registry.ReadString(kViewerValue);
    registry.CloseKey();
  }
  return path;
}

void TfmLauncher::tmProcessCheckingTimer(TObject*) {
  FViewerClosed = !IsProcessRunning(FProcessInfo.hProcess);
}

// The exit code alone cannot tell a viewer that ended with code 259 from one still running,
// so a signalled handle counts as ended too.
bool IsProcessRunning(HANDLE ProcessHandle) {
  if (ProcessHandle == nullptr) return false;
  if (WaitForSingleObject(ProcessHandle, 0) == WAIT_OBJECT_0) return false;
  DWORD exitCode = 0;
  return GetExitCodeProcess(ProcessHandle, &exitCode) && exitCode == STILL_ACTIVE;
}
