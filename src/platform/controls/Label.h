// Static text over the system's STATIC control. A label reads as text painted on its form:
// it stays beneath every other control of the form (a browser or a button laid over it hides
// it), and by default it takes the size of its caption in the form's font.
#pragma once

#include "platform/controls/Control.h"

class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);

  bool ReadProperty(const TStoredProperty& property) override;
  void Loaded() override;
  bool InTabList() const override { return false; }
  bool StaysBelowSiblings() const override { return true; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void FontChanged() override;

 private:
  // Fits the bounds to the caption as the form's font draws it, keeping the top-left corner.
  void AdjustBounds();

  std::string FCaption;
  bool FAutoSize = true;
};
