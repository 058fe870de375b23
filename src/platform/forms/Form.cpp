// Forms: window styles from the stored border settings, loading of the stored layout, and
// modeless and modal showing.
#include "platform/forms/Form.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Exceptions.h"
#include "platform/forms/Application.h"
#include "platform/forms/ControlFactory.h"

namespace {

// Disables the thread's other visible windows for a modal showing and enables them again,
// also when the showing ends by an error.
class TTaskWindowsDisabler {
 public:
  explicit TTaskWindowsDisabler(HWND except) : FExcept(except) {
    EnumThreadWindows(GetCurrentThreadId(), &TTaskWindowsDisabler::Disable,
                      reinterpret_cast<LPARAM>(this));
  }
  ~TTaskWindowsDisabler() {
    for (HWND window : FDisabled)
      if (IsWindow(window)) EnableWindow(window, TRUE);
  }
  TTaskWindowsDisabler(const TTaskWindowsDisabler&) = delete;
  TTaskWindowsDisabler& operator=(const TTaskWindowsDisabler&) = delete;

 private:
  static BOOL CALLBACK Disable(HWND window, LPARAM param) {
    auto* self = reinterpret_cast<TTaskWindowsDisabler*>(param);
    if (window != self->FExcept && IsWindowVisible(window) && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      self->FDisabled.push_back(window);
    }
    return TRUE;
  }
  HWND FExcept;
  std::vector<HWND> FDisabled;
};

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The border settings that a layout gives by name.
TFormBorderStyle BorderStyleNamed(const std::string& name) {
  if (name == "bsNone") return bsNone;
  if (name == "bsSingle") return bsSingle;
  if (name == "bsSizeable") return bsSizeable;
  if (name == "bsDialog") return bsDialog;
  throw EReadFormError(Format("Invalid property value %s", name.c_str()));
}

TBorderIcons BorderIconsNamed(const std::vector<std::string>& names) {
  TBorderIcons icons = 0;
  for (const std::string& name : names) {
    if (name == "biSystemMenu")
      icons |= biSystemMenu;
    else if (name == "biMinimize")
      icons |= biMinimize;
    else if (name == "biMaximize")
      icons |= biMaximize;
    // Other icons (help) have no meaning for our windows.
  }
  return icons;
}

}  // namespace

TForm::TForm(TComponent* AOwner, std::string className)
    : TWinControl(AOwner), FClassName(std::move(className)) {
  // Only the flag: the window is not created yet and must not be by this.
  TControl::SetVisible(false);  // NOLINT(bugprone-parent-virtual-call)
}

TForm::~TForm() {
  // The controls go first, while the form they sit on is still whole; none of them takes the
  // focus on the way.
  FActiveControl = nullptr;
  DestroyComponents();
  DestroyHandle();
  // A form may outlive the application object (released late by code that failed to release
  // it in time): it then has no application to tell, and a destructor must not raise.
  if (TApplication* application = ApplicationIfAny()) application->FormDestroyed(this);
}

void TForm::PublishMethod(const std::string& name, TNotifyEvent handler) {
  FMethods.emplace_back(name, std::move(handler));
}

std::unique_ptr<TComponent> TForm::CreateStoredComponent(const std::string& className) {
  return CreateComponentByClass(className, this);
}

void TForm::LoadLayout() {
  const std::string resourceName = UpperCase(FClassName);
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource =
      FindResourceA(module, resourceName.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!resource) throw EResNotFound(Format("Resource %s not found", FClassName.c_str()));
  HGLOBAL loaded = LoadResource(module, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EResNotFound(Format("Resource %s not found", FClassName.c_str()));
  const TFormObject root = ReadFormStream(data, SizeofResource(module, resource));

  if (root.ClassName != FClassName)
    throw EReadFormError(
        Format("Invalid stream format: %s is not %s", root.ClassName.c_str(), FClassName.c_str()));
  SetName(root.Name);
  ApplyProperties(this, root);
  ReadChildren(this, root);
  // Scaled before the window is made, so that it never shows at the stored size; and again
  // should the window land on a display of another density.
  if (FScaled) ScaleTo(ScreenPixelsPerInch());
  HandleNeeded();
  if (FScaled) ScaleTo(WindowPixelsPerInch(Handle()));
  // Both creation orders meet here: this runs last in the derived constructor, so the whole
  // window and its controls exist either way.
  if (FOnCreate) {
    try {
      FOnCreate(this);
    } catch (const std::exception& error) {
      Application().HandleException(error);
    }
  }
}

void TForm::ApplyProperties(TComponent* component, const TFormObject& object) {
  const TMethodLookup methods = [this](const std::string& name) {
    auto found = std::find_if(FMethods.begin(), FMethods.end(),
                              [&name](const auto& method) { return method.first == name; });
    return found == FMethods.end() ? TNotifyEvent{} : found->second;
  };
  component->BeginLoading();
  for (const TFormProperty& property : object.Properties)
    component->ReadProperty(TStoredProperty(property, methods));
  component->Loaded();
}

void TForm::ReadChildren(TWinControl* parent, const TFormObject& object) {
  for (const TFormObject& child : object.Children) {
    TComponent* component = InsertOwned(CreateStoredComponent(child.ClassName));
    component->SetName(child.Name);
    auto field = std::find_if(FFields.begin(), FFields.end(), [&child](const auto& published) {
      return published.Name == child.Name;
    });
    if (field != FFields.end() && !field->Bind(field->Slot, component))
      throw EReadFormError(
          Format("Field %s is not a %s", child.Name.c_str(), child.ClassName.c_str()));
    auto* control = dynamic_cast<TControl*>(component);
    if (control) control->SetParent(parent);
    ApplyProperties(component, child);
    if (auto* container = dynamic_cast<TWinControl*>(component)) ReadChildren(container, child);
  }
}

bool TForm::ReadFontProperty(const TStoredProperty& property) {
  const std::string& name = property.Name();
  if (name == "Font.Name")
    FFontName = property.AsString();
  else if (name == "Font.Height")
    FFontHeight = property.AsInteger();
  else if (name == "Font.Charset") {
    if (property.Value().Type == TValueType::vaIdent) {
      if (property.AsIdent() != "DEFAULT_CHARSET") return false;
      FFontCharset = DEFAULT_CHARSET;
    } else {
      FFontCharset = property.AsInteger();
    }
  } else if (name == "Font.Style") {
    const auto styles = property.AsSet();
    FFontBold = std::find(styles.begin(), styles.end(), "fsBold") != styles.end();
    FFontItalic = std::find(styles.begin(), styles.end(), "fsItalic") != styles.end();
  } else {
    return false;  // colours: the system's window text colour is what we draw with anyway
  }
  return true;
}

bool TForm::ReadProperty(const TStoredProperty& property) {
  const std::string& name = property.Name();
  if (name.rfind("Font.", 0) == 0) return ReadFontProperty(property);
  if (name == "Caption")
    SetCaption(property.AsString());
  else if (name == "BorderStyle")
    SetBorderStyle(BorderStyleNamed(property.AsIdent()));
  else if (name == "BorderIcons")
    SetBorderIcons(BorderIconsNamed(property.AsSet()));
  else if (name == "ClientWidth")
    SetClientWidth(property.AsInteger());
  else if (name == "ClientHeight")
    SetClientHeight(property.AsInteger());
  else if (name == "OldCreateOrder")
    FOldCreateOrder = property.AsBoolean();
  else if (name == "Scaled")
    FScaled = property.AsBoolean();
  // A density of nothing would be laid out as stored, at 96, like a layout that names none.
  else if (name == "PixelsPerInch" && property.AsInteger() > 0)
    FPixelsPerInch = property.AsInteger();
  else if (name == "OnCreate")
    FOnCreate = property.AsEvent();
  else if (name == "Position") {
    const std::string position = property.AsIdent();
    if (position == "poScreenCenter")
      FPosition = poScreenCenter;
    else if (position == "poDesigned")
      FPosition = poDesigned;
    else
      return false;
  } else if (name == "FormStyle") {
    const std::string style = property.AsIdent();
    if (style == "fsStayOnTop")
      SetFormStyle(fsStayOnTop);
    else if (style == "fsNormal")
      SetFormStyle(fsNormal);
    else
      return false;
  } else if (name == "Width" || name == "Height") {
    // Outer size given: it rules over an earlier client size.
    (name == "Width" ? FClientWidth : FClientHeight) = -1;
    return TWinControl::ReadProperty(property);
  } else {
    return TWinControl::ReadProperty(property);  // Color is always the button face colour
  }
  return true;
}

void TForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = FClassName;
  params.Background = GetSysColorBrush(COLOR_BTNFACE);
  params.Caption = FCaption;
  params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  params.ExStyle = 0;
  switch (FBorderStyle) {
    case bsNone:
      params.Style |= WS_POPUP;
      break;
    case bsSingle:
      params.Style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      params.Style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION;
      params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (FBorderStyle != bsNone && (FBorderIcons & biSystemMenu)) {
    params.Style |= WS_SYSMENU;
    // A dialog frame carries no minimise or maximise button.
    if (FBorderStyle != bsDialog) {
      if (FBorderIcons & biMinimize) params.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons & biMaximize) params.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (FFormStyle == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  // Owned by the application window, so that forms get no taskbar buttons of their own.
  params.WndParent = Application().Handle();
}

void TForm::HandleCreated() {
  ApplyClientSize();
  AlignControls();
}

HFONT TForm::ControlFont() {
  if (!FFont) {
    // The system substitutes the closest font when the named one is not installed.
    HFONT font = CreateFontA(FFontHeight, 0, 0, 0, FFontBold ? FW_BOLD : FW_NORMAL, FFontItalic,
                             FALSE, FALSE, static_cast<DWORD>(FFontCharset), OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             FFontName.c_str());
    FFont.Reset(font);
  }
  return FFont.Get();
}

void TForm::SetCaption(const std::string& value) {
  FCaption = value;
  SetWindowTextOf(value);
}

void TForm::UpdateWindowStyle() {
  if (!HandleAllocated()) return;
  TCreateParams params;
  CreateParams(params);
  const LONG_PTR visible = GetWindowLongPtrA(Handle(), GWL_STYLE) & WS_VISIBLE;
  SetWindowLongPtrA(Handle(), GWL_STYLE, static_cast<LONG_PTR>(params.Style) | visible);
  SetWindowLongPtrA(Handle(), GWL_EXSTYLE,
                    static_cast<LONG_PTR>(params.ExStyle & ~static_cast<DWORD>(WS_EX_TOPMOST)));
  SetWindowPos(Handle(), FFormStyle == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  ApplyClientSize();
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
  FBorderStyle = value;
  UpdateWindowStyle();
}

void TForm::SetBorderIcons(TBorderIcons value) {
  FBorderIcons = value;
  UpdateWindowStyle();
}

void TForm::SetFormStyle(TFormStyle value) {
  FFormStyle = value;
  UpdateWindowStyle();
}

void TForm::SetClientWidth(int value) {
  FClientWidth = value;
  ApplyClientSize();
}

void TForm::SetClientHeight(int value) {
  FClientHeight = value;
  ApplyClientSize();
}

// A requested client size becomes the outer size that the current frame needs around it.
void TForm::ApplyClientSize() {
  if (!HandleAllocated() || (FClientWidth < 0 && FClientHeight < 0)) return;
  RECT frame{0, 0, std::max(FClientWidth, 0), std::max(FClientHeight, 0)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_EXSTYLE)));
  SetBounds(Left(), Top(), FClientWidth >= 0 ? frame.right - frame.left : Width(),
            FClientHeight >= 0 ? frame.bottom - frame.top : Height());
  // The window manager may draw a frame of its own size; measure it and correct once.
  RECT client{};
  GetClientRect(Handle(), &client);
  const int extraWidth = FClientWidth >= 0 ? FClientWidth - client.right : 0;
  const int extraHeight = FClientHeight >= 0 ? FClientHeight - client.bottom : 0;
  if (extraWidth != 0 || extraHeight != 0)
    SetBounds(Left(), Top(), Width() + extraWidth, Height() + extraHeight);
}

void TForm::ScaleTo(int pixelsPerInch) {
  if (pixelsPerInch <= 0 || pixelsPerInch == FPixelsPerInch) return;
  const int multiplier = pixelsPerInch;
  const int divisor = FPixelsPerInch;
  FPixelsPerInch = pixelsPerInch;
  FFontHeight = MulDiv(FFontHeight, multiplier, divisor);
  // The windows keep drawing with the old font until FontChanged has given them the new one.
  const auto previousFont = std::move(FFont);
  if (FClientWidth >= 0) FClientWidth = MulDiv(FClientWidth, multiplier, divisor);
  if (FClientHeight >= 0) FClientHeight = MulDiv(FClientHeight, multiplier, divisor);
  // The place on screen stays; the size grows with the density. A client size asked for rules
  // over the outer size and is applied below.
  SetBounds(Left(), Top(), MulDiv(Width(), multiplier, divisor),
            MulDiv(Height(), multiplier, divisor));
  ScaleControls(this, multiplier, divisor);
  FontChanged();
  ApplyClientSize();
  AlignControls();
}

// Scales the edges rather than the sizes, so that controls that met at an edge still meet.
void TForm::ScaleControls(TWinControl* parent, int multiplier, int divisor) {
  for (TControl* control : parent->Controls()) {
    if (control->Align() != alClient) {
      const int left = MulDiv(control->Left(), multiplier, divisor);
      const int top = MulDiv(control->Top(), multiplier, divisor);
      control->SetBounds(left, top,
                         MulDiv(control->Left() + control->Width(), multiplier, divisor) - left,
                         MulDiv(control->Top() + control->Height(), multiplier, divisor) - top);
    }
    if (auto* container = dynamic_cast<TWinControl*>(control))
      ScaleControls(container, multiplier, divisor);
  }
}

void TForm::CenterOnScreen() {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  SetBounds((screenWidth - Width()) / 2, (screenHeight - Height()) / 2, Width(), Height());
}

void TForm::Show() {
  HandleNeeded();
  if (FPosition == poScreenCenter) CenterOnScreen();
  // The flag alone; the window is shown below, on top, after the application knows of it.
  TControl::SetVisible(true);  // NOLINT(bugprone-parent-virtual-call)
  Application().FormShowing();
  ShowWindow(Handle(), SW_SHOW);
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::Hide() { SetVisible(false); }

void TForm::SetVisible(bool value) {
  if (value) {
    Show();
    return;
  }
  TWinControl::SetVisible(false);
  Application().FormHidden();
}

void TForm::Close() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  Hide();
  if (Application().MainForm() == this) Application().Terminate();
}

TModalResult TForm::ShowModal() {
  if (Visible()) throw EInvalidOperation("Cannot make a visible window modal");
  HWND previouslyActive = GetActiveWindow();
  FModal = true;
  FModalResult = mrNone;
  {
    TTaskWindowsDisabler disabled(Handle());
    Show();
    SetActiveWindow(Handle());
    try {
      while (FModalResult == mrNone) {
        if (Application().Terminated()) {
          FModalResult = mrCancel;
          break;
        }
        Application().HandleMessage();
      }
    } catch (...) {
      FModal = false;
      Hide();
      throw;
    }
    FModal = false;
    Hide();
  }
  if (previouslyActive && IsWindow(previouslyActive)) SetActiveWindow(previouslyActive);
  return FModalResult;
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ENDSESSION:
      // The system tells every top-level window; the program ends the same way whichever
      // window hears it first.
      if (wParam) Application().EndSession();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a display of another density: laid out for it, at the place the system
      // suggests, which keeps the window under the pointer that dragged it there.
      ScaleTo(HIWORD(wParam));
      const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
      SetBounds(suggested.left, suggested.top, suggested.right - suggested.left,
                suggested.bottom - suggested.top);
      ApplyClientSize();
      DensityChanged(HIWORD(wParam));
      return 0;
    }
    case WM_ACTIVATE:
      if (!FActiveControl) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        FLastFocus = focus != nullptr && IsChild(Handle(), focus) ? focus : nullptr;
      } else if (!HIWORD(wParam)) {  // not while minimised
        SetFocus(FLastFocus != nullptr && IsChild(Handle(), FLastFocus) ? FLastFocus
                                                                        : FActiveControl->Handle());
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      // Moves and resizes by the reader, or by the system.
      RECT rect{};
      GetWindowRect(Handle(), &rect);
      UpdateBoundsFromWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      break;
    }
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}
