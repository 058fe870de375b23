// Push button over the system's BUTTON control. A click first hands the button's own modal
// result to its form, then runs OnClick.
#pragma once

#include "platform/controls/Control.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  const TNotifyEvent& OnClick() const { return FOnClick; }

  void Click();

  bool ReadProperty(const TStoredProperty& property) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CommandNotify(WORD notifyCode) override;

 private:
  std::string FCaption;
  TModalResult FModalResult = mrNone;
  TNotifyEvent FOnClick;
};
