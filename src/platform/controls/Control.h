// Controls: TControl holds bounds, alignment, visibility and the parent; TWinControl adds the
// window handle, child controls and tab order, and the message plumbing of our window classes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Component.h"

enum TAlign { alNone, alClient };

// How a modal showing ended; a button carries the one it ends its form's showing with.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  virtual void SetBounds(int left, int top, int width, int height);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);

  bool ReadProperty(const TStoredProperty& property) override;

 protected:
  // Bounds as the window system reports them after a move or resize that we did not make.
  void UpdateBoundsFromWindow(int left, int top, int width, int height);

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
};

// What a control's window is made of; CreateParams fills it before the window is created.
struct TCreateParams {
  std::string ClassName;     // window class
  bool SystemClass = false;  // true: a class of the system (STATIC, BUTTON, ...)
  DWORD Style = 0;
  DWORD ExStyle = 0;
  std::string Caption;
  HWND WndParent = nullptr;  // parent window of a child; owner window of a top-level one
  int X = 0, Y = 0, Width = 0, Height = 0;
  HBRUSH Background = nullptr;  // class background brush of our own classes
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The window, created on first use together with those of the child controls.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool value) override;

  // Child controls, those in the tab list in tab order.
  const std::vector<TControl*>& Controls() const { return FControls; }
  // Position among the siblings that keyboard focus can move between; -1 when not among them.
  int TabOrder() const;
  void SetTabOrder(int value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value);

  int ClientWidth();
  int ClientHeight();
  // A control inside this one ends the modal showing it is part of: a form takes the result,
  // any other container hands it up. Controls reach their form this way without knowing the
  // form class, which is built on them.
  virtual void ChildModalResult(TModalResult value);

  // The message loop offers each message to the focused control and its parents before it is
  // translated and dispatched; a control that consumes it returns true.
  virtual bool PreTranslateMessage(MSG& msg);
  // Whether the control has a place in the tab order; static text has none.
  virtual bool InTabList() const { return true; }
  // Whether the control is stacked beneath all its windowed siblings, as text painted by the
  // parent itself would be: static text must never cover a control laid over it.
  virtual bool StaysBelowSiblings() const { return false; }

  // The control whose window this is, for windows made by this layer; otherwise nullptr.
  static TWinControl* FromHandle(HWND window);

  bool ReadProperty(const TStoredProperty& property) override;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Called after the window (and the child windows) exist, and before it is destroyed.
  virtual void HandleCreated() {}
  virtual void HandleDestroying() {}
  // Window procedure of our own window classes; the default handles what every container needs.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);
  // A notification (WM_COMMAND) that the system control sent to its parent about itself.
  virtual void CommandNotify(WORD notifyCode) { (void)notifyCode; }
  // The font that child windows show: their form's.
  virtual HFONT ControlFont();
  // The font that ControlFont gives has been replaced: the windows take the new one.
  virtual void FontChanged();
  // The window moved to a display of another density (dots per inch); the default tells the
  // children. Controls that draw at a zoom of their own follow it here.
  virtual void DensityChanged(int pixelsPerInch);
  // Resizes the alClient children to the client area.
  void AlignControls();
  void SetWindowTextOf(const std::string& text);
  void DestroyHandle();

 private:
  friend class TControl;
  static LRESULT CALLBACK StdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateWnd();
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void ApplyTabOrderToWindows();
  std::vector<TWinControl*> TabList() const;

  HWND FHandle = nullptr;
  std::vector<TControl*> FControls;
  bool FTabStop = false;
  bool FOwnClass = false;
};
