// Top-level windows built from a stored layout: the layout resource named after the form's
// class is read at construction, its controls created and bound to the fields and handlers
// the derived class publishes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Handles.h"
#include "platform/base/Screen.h"
#include "platform/controls/Control.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };

enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;  // a set of TBorderIcon bits

class TForm : public TWinControl {
 public:
  // className is the form's class as the layout names it, such as "TProgress"; its layout
  // resource is that name in capitals.
  TForm(TComponent* AOwner, std::string className);
  ~TForm() override;

  const std::string& ClassName() const { return FClassName; }

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  bool OldCreateOrder() const { return FOldCreateOrder; }
  // The density the form's positions, sizes and font are laid out for: the stored layout's
  // (96 unless it says otherwise) until the form is scaled to its display.
  int PixelsPerInch() const { return FPixelsPerInch; }
  // Whether the form follows the display's density; a layout may say it does not.
  bool Scaled() const { return FScaled; }
  // Lays the form and its controls out again for another density: every position and size,
  // the client size asked for and the font height change in proportion.
  void ScaleTo(int pixelsPerInch);
  int FontHeight() const { return FFontHeight; }
  const TNotifyEvent& OnCreate() const { return FOnCreate; }

  void Show();
  void Hide();
  // Showing goes through Show, so that the taskbar button comes with the form.
  void SetVisible(bool value) override;
  // Ends a modal showing with mrCancel; otherwise hides the form, and ends the application
  // when it is the main form.
  void Close();
  // Shows the form with the application's other windows disabled and handles messages until
  // ModalResult is set or the application terminates (mrCancel); hides it again and returns.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  void ChildModalResult(TModalResult value) override { FModalResult = value; }

  // The control that gets the keyboard focus whenever the form is activated: the first time,
  // and after the reader has been in another window, where the focus was inside it then. A
  // form without one leaves the focus to the system.
  void SetActiveControl(TWinControl* control) { FActiveControl = control; }

  bool ReadProperty(const TStoredProperty& property) override;

 protected:
  // Called last in the derived constructor: reads the layout, creates and binds the controls
  // and the form's window, then runs OnCreate. An error of OnCreate is reported through the
  // application object and construction goes on.
  void LoadLayout();

  // Declares a field that the layout fills with the component of that name. A plain function
  // per field type binds it: no std::function per field, which the stub would carry for each.
  template <class T>
  void PublishField(const std::string& name, T*& field) {
    FFields.push_back({name, &field, &BindField<T>});
  }
  // Declares a handler that the layout can name for an event.
  void PublishMethod(const std::string& name, TNotifyEvent handler);

  // Makes a component of a class the layout names: one of the standard controls. A form whose
  // layout names other classes (the browser, say) makes those here itself, so that only the
  // programs with such a form link them.
  virtual std::unique_ptr<TComponent> CreateStoredComponent(const std::string& className);

  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  HFONT ControlFont() override;

 private:
  void ReadChildren(TWinControl* parent, const TFormObject& object);
  void ApplyProperties(TComponent* component, const TFormObject& object);
  void UpdateWindowStyle();
  void ApplyClientSize();
  void CenterOnScreen();
  bool ReadFontProperty(const TStoredProperty& property);
  void ScaleControls(TWinControl* parent, int multiplier, int divisor);

  std::string FClassName;
  std::string FCaption;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  int FClientWidth = -1;  // requested client size; -1 when the bounds rule
  int FClientHeight = -1;
  bool FOldCreateOrder = false;
  bool FScaled = true;
  int FPixelsPerInch = kDefaultPixelsPerInch;
  bool FModal = false;
  TModalResult FModalResult = mrNone;
  TNotifyEvent FOnCreate;
  TWinControl* FActiveControl = nullptr;
  HWND FLastFocus = nullptr;  // the window inside the form that had the focus when it was left
  std::string FFontName = "MS Sans Serif";
  int FFontHeight = -11;
  int FFontCharset = DEFAULT_CHARSET;
  bool FFontBold = false;
  bool FFontItalic = false;
  TFontHandle FFont;
  // A few names per form: plain lists searched in order.
  struct TPublishedField {
    std::string Name;
    void* Slot;  // the T* field
    bool (*Bind)(void* slot, TComponent* component);
  };
  template <class T>
  static bool BindField(void* slot, TComponent* component) {
    T*& field = *static_cast<T**>(slot);
    field = dynamic_cast<T*>(component);
    return field != nullptr;
  }
  std::vector<TPublishedField> FFields;
  std::vector<std::pair<std::string, TNotifyEvent>> FMethods;
};
