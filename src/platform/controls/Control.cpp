// Controls and windowed controls: bounds, alignment, window creation, tab order, and the
// window procedure of our own window classes, which reports handler errors instead of letting
// them cross the system's dispatch.
#include "platform/controls/Control.h"

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/base/WindowClass.h"

namespace {

// Lets any window made by this layer, of our classes or of the system's, lead back to its
// control (focus chains and notifications reach us through foreign window procedures).
constexpr char kControlProperty[] = "QuivoWinControl";

void RegisterOwnClass(const TCreateParams& params, WNDPROC proc) {
  RegisterWindowClass({params.ClassName.c_str(), proc, CS_DBLCLKS, params.Background,
                       LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))});
}

}  // namespace

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  // Setting the same parent again must change nothing: removing and reinserting would move the
  // control to the end of the parent's list and so alter the tab order.
  if (parent == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  FParent = parent;
  if (FParent) FParent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
}

// Stores the values without the virtual SetBounds, which in a windowed control would call
// SetWindowPos and move the window again.
void TControl::UpdateBoundsFromWindow(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
}

void TControl::SetAlign(TAlign value) {
  FAlign = value;
  // Without a parent window there is no client area to fill yet; CreateWnd aligns the children
  // once there is one. Going back to alNone keeps the last bounds.
  if (FParent && FAlign == alClient && FParent->HandleAllocated()) FParent->AlignControls();
}

void TControl::SetVisible(bool value) { FVisible = value; }

bool TControl::ReadProperty(const TStoredProperty& property) {
  const std::string& name = property.Name();
  if (name == "Left")
    SetLeft(property.AsInteger());
  else if (name == "Top")
    SetTop(property.AsInteger());
  else if (name == "Width")
    SetWidth(property.AsInteger());
  else if (name == "Height")
    SetHeight(property.AsInteger());
  else if (name == "Visible")
    SetVisible(property.AsBoolean());
  else if (name == "Align") {
    // An unknown alignment name returns false at once and is not offered to the base class.
    const std::string align = property.AsIdent();
    if (align == "alNone")
      SetAlign(alNone);
    else if (align == "alClient")
      SetAlign(alClient);
    else
      return false;
  } else
    return TComponent::ReadProperty(property);
  return true;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Children held by other owners stay alive; they lose their windows with ours.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
  // Virtual calls made from here no longer reach a derived class, so cleanup that a derived
  // HandleDestroying does must have happened in that class's own destructor.
  DestroyHandle();
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // Creating the parent's window also creates those of its children, this one included, so the
  // handle is tested again before CreateWnd; without that second test the control would get two
  // windows.
  if (Parent()) Parent()->HandleNeeded();
  if (!FHandle) CreateWnd();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.ClassName = "QuivoWinControl";
  params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (FTabStop) params.Style |= WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  // Reads the parent's handle as it stands instead of calling Handle(), so filling the parameters
  // creates no window; CreateWnd rejects a null one.
  if (Parent()) params.WndParent = Parent()->FHandle;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if (Parent() && !params.WndParent)
    throw EInvalidOperation(Format("Control '%s' has no parent window", Name().c_str()));
  FOwnClass = !params.SystemClass;
  // A system class keeps its own window procedure, so WndProc sees messages of own-class windows
  // and not those of a BUTTON. For the same reason `this` is passed to CreateWindowExA just for
  // own classes, where StdWndProc picks it up.
  if (FOwnClass) RegisterOwnClass(params, &TWinControl::StdWndProc);
  HWND window = CreateWindowExA(params.ExStyle, params.ClassName.c_str(), params.Caption.c_str(),
                                params.Style, params.X, params.Y, params.Width, params.Height,
                                params.WndParent, nullptr, GetModuleHandleA(nullptr),
                                FOwnClass ? this : nullptr);
  // StdWndProc may already have stored the handle before creation failed; left in place, it would
  // make HandleAllocated report a window that is gone.
  if (!window) {
    FHandle = nullptr;
    throw EOutOfResources(Format("Error creating window of %s", params.ClassName.c_str()));
  }
  // For a system class this is where the handle is first stored; an own class has had it since
  // WM_NCCREATE.
  FHandle = window;
  SetPropA(window, kControlProperty, this);
  if (HFONT font = ControlFont())
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // FHandle is set by now, so a child's HandleNeeded finds its parent ready and does not come back
  // into this CreateWnd. Stacking and aligning follow, since both need the children's windows, and
  // HandleCreated comes last so that an override finds them all in place.
  for (TControl* control : FControls)
    if (auto* child = dynamic_cast<TWinControl*>(control)) child->HandleNeeded();
  ApplyTabOrderToWindows();
  AlignControls();
  HandleCreated();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // The hook runs first, while FHandle and the child windows are still valid. The children then go
  // through their own DestroyHandle; left to DestroyWindow alone, they would keep stale handles
  // and miss their HandleDestroying.
  HandleDestroying();
  for (TControl* control : FControls)
    if (auto* child = dynamic_cast<TWinControl*>(control)) child->DestroyHandle();
  HWND window = FHandle;
  // Cleared before DestroyWindow, so that a nested call returns at once and code run by the last
  // messages sees no window.
  FHandle = nullptr;
  RemovePropA(window, kControlProperty);
  // From here on the window's last messages must not reach a half-destroyed object.
  if (FOwnClass) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

TWinControl* TWinControl::FromHandle(HWND window) {
  if (!window) return nullptr;
  return static_cast<TWinControl*>(GetPropA(window, kControlProperty));
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // The window is not moved to the new parent but destroyed, and built again from CreateParams. If
  // the new parent has no window yet, this one waits until the parent's is created.
  DestroyHandle();
  TControl::SetParent(parent);
  if (parent && parent->HandleAllocated()) {
    HandleNeeded();
    // A new child window starts at the top of the z-order, while the control was added at the end
    // of the list, so the stacking has to be redone.
    parent->ApplyTabOrderToWindows();
  }
}

void TWinControl::InsertControl(TControl* control) {
  FControls.push_back(control);
  // A control that has no window yet just stores the size given here, and its window is then
  // created at that size.
  if (control->Align() == alClient && HandleAllocated()) AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (FHandle) {
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Done here as well as on WM_SIZE, because a window of a system class does not pass its
    // messages to WndProc.
    AlignControls();
  }
}

void TWinControl::SetVisible(bool value) {
  TControl::SetVisible(value);
  if (FHandle) ShowWindow(FHandle, value ? SW_SHOW : SW_HIDE);
}

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* control : FControls)
    if (auto* child = dynamic_cast<TWinControl*>(control); child && child->InTabList())
      list.push_back(child);
  return list;
}

int TWinControl::TabOrder() const {
  // The result counts tab-list siblings alone: with static text, an edit and a button in
  // FControls, the button's order is 1, not 2.
  if (!Parent() || !InTabList()) return -1;
  const auto list = Parent()->TabList();
  const auto found = std::find(list.begin(), list.end(), this);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (!Parent() || !InTabList()) return;
  auto& siblings = Parent()->FControls;
  // The control leaves the list first, so that `value` is its final position. With S (static), A,
  // B, C and C.SetTabOrder(1), S, A, B remain, the tab list is A, B, position 1 is B, and the
  // result is S, A, C, B.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  const auto list = Parent()->TabList();
  // A negative value means the first place; cast to size_t unchecked it would become huge and mean
  // the last. A value past the end is cut to the list's size.
  const size_t position = value < 0 ? 0 : std::min(static_cast<size_t>(value), list.size());
  // Take the place of the control now at that position, or go after all of them.
  const auto before = position < list.size()
                          ? std::find(siblings.begin(), siblings.end(), list[position])
                          : siblings.end();
  siblings.insert(before, this);
  if (Parent()->HandleAllocated()) Parent()->ApplyTabOrderToWindows();
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  if (FHandle) {
    // Dialog navigation reads the style of the live window, so the flag alone would not be enough;
    // without a window, CreateParams applies it later.
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
    style = value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrA(FHandle, GWL_STYLE, style);
  }
}

// Dialog navigation follows the windows' z-order, so the children are stacked in tab order;
// the ones that stay below their siblings go beneath all of those, in their own order.
void TWinControl::ApplyTabOrderToWindows() {
  // Each window is put directly beneath `previous`, the first one on top. For an edit, a static
  // text that stays below, and a button, the first pass stacks edit and button, the second puts
  // the text under both.
  HWND previous = HWND_TOP;
  for (const bool below : {false, true}) {
    for (TControl* control : FControls) {
      auto* child = dynamic_cast<TWinControl*>(control);
      if (!child || !child->FHandle || child->StaysBelowSiblings() != below) continue;
      SetWindowPos(child->FHandle, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      previous = child->FHandle;
    }
  }
}

int TWinControl::ClientWidth() {
  RECT rect{};
  // Handle() creates the window when there is none, so asking for the client size can have that
  // effect.
  GetClientRect(Handle(), &rect);
  return rect.right - rect.left;
}

int TWinControl::ClientHeight() {
  RECT rect{};
  GetClientRect(Handle(), &rect);
  return rect.bottom - rect.top;
}

void TWinControl::ChildModalResult(TModalResult value) {
  // A result that meets no override on the way up is dropped at the topmost container.
  if (Parent()) Parent()->ChildModalResult(value);
}

bool TWinControl::PreTranslateMessage(MSG& msg) {
  (void)msg;
  return false;
}

// Climbs the parents until an override supplies a font; null means that none did, and callers then
// leave the window's font alone.
HFONT TWinControl::ControlFont() { return Parent() ? Parent()->ControlFont() : nullptr; }

void TWinControl::FontChanged() {
  if (FHandle)
    if (HFONT font = ControlFont())
      SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  for (TControl* control : FControls)
    if (auto* child = dynamic_cast<TWinControl*>(control)) child->FontChanged();
}

void TWinControl::DensityChanged(int pixelsPerInch) {
  for (TControl* control : FControls)
    if (auto* child = dynamic_cast<TWinControl*>(control)) child->DensityChanged(pixelsPerInch);
}

void TWinControl::AlignControls() {
  // Each alClient child gets the whole client area, so several of them overlap. A windowed child
  // aligns its own children in SetBounds, which carries a resize down the tree.
  if (!FHandle) return;
  RECT client{};
  GetClientRect(FHandle, &client);
  for (TControl* control : FControls)
    if (control->Align() == alClient)
      control->SetBounds(0, 0, client.right - client.left, client.bottom - client.top);
}

void TWinControl::SetWindowTextOf(const std::string& text) {
  // Without a window the text is lost here, so a caller must keep its own copy for CreateParams,
  // as TButton does with FCaption.
  if (FHandle) SetWindowTextA(FHandle, text.c_str());
}

bool TWinControl::ReadProperty(const TStoredProperty& property) {
  if (property.Name() == "TabOrder")
    SetTabOrder(property.AsInteger());
  else if (property.Name() == "TabStop")
    SetTabStop(property.AsBoolean());
  else
    return TControl::ReadProperty(property);
  return true;
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(FHandle, message, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // System controls tell their parent about themselves; hand it back to the control.
      if (lParam != 0)
        if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
          // Handled notifications end here. Menu and accelerator commands, which have a zero
          // lParam, and windows without a control of this layer go on to the default handler.
          child->CommandNotify(HIWORD(wParam));
          return 0;
        }
      break;
    case WM_SIZE:
      AlignControls();
      break;
    default:
      break;
  }
  return DefaultHandler(message, wParam, lParam);
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* control = static_cast<TWinControl*>(create->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    // Messages sent during CreateWindowEx already need the handle.
    control->FHandle = window;
  }
  auto* control = reinterpret_cast<TWinControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // There is no control before WM_NCCREATE has stored it, nor after DestroyHandle has cleared it;
  // such messages get the system's default treatment.
  if (!control) return DefWindowProcA(window, message, wParam, lParam);
  try {
    return control->WndProc(message, wParam, lParam);
  } catch (const std::exception& error) {  // Exception derives from std::exception
    ReportHandlerError(error);
  }
  // A handler that threw answers 0. For WM_NCCREATE that makes CreateWindowExA fail, and CreateWnd
  // then throws EOutOfResources.
  return 0;
}
