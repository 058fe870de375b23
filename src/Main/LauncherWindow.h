// The launcher window: shows an extracted book in its embedded browser, or hands an ".opf"
// book to the desktop book viewer named in the registry and waits until the viewer has ended.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/base/Handles.h"
#include "platform/browser/WebBrowser.h"
#include "platform/controls/Label.h"
#include "platform/controls/Timer.h"
#include "platform/forms/Form.h"

class TfmLauncher : public TForm {
 public:
  explicit TfmLauncher(TComponent* AOwner);
  ~TfmLauncher() override;

  TLabel* Label1 = nullptr;
  TWebBrowser* WebBrowser = nullptr;
  TTimer* tmProcessChecking = nullptr;

  // Creation handler: the window covers the desktop work area and the browser fills it.
  void FormCreate(TObject* Sender);
  // Shows the book and returns when the reader is done with it: on the browser route the
  // modal result of the window's showing, otherwise mrCancel. Returns at once with mrCancel
  // when the file does not exist or the viewer cannot be started.
  int ShowBook(const std::string& FileName);
  // Starts the desktop book viewer on the file and keeps its handles in FProcessInfo.
  bool StartViewer(const std::string& FileName);
  // The viewer's executable as the registry names it; empty when there is none.
  std::string GetViewerPath();
  void tmProcessCheckingTimer(TObject* Sender);
  // The folder whose files the book's pages may show in the window (the main file may lie in
  // a subfolder of it); the main file's own folder when none is set.
  void SetBookFolder(const std::string& folder) { FBookFolder = folder; }

 protected:
  // The layout's browser is the one class it names beyond the standard controls.
  std::unique_ptr<TComponent> CreateStoredComponent(const std::string& className) override;

 private:
  // Switches the timer off and closes both of the viewer's handles.
  void EndViewerWatch();

  TProcessInformation FProcessInfo;
  bool FViewerClosed = false;
  std::string FBookFolder;
};

// Whether the process still runs. A zero handle, or one whose state cannot be read, counts as
// ended.
bool IsProcessRunning(HANDLE ProcessHandle);
