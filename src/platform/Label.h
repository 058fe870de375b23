// Static text over the system's STATIC control.
#pragma once

#include "Control.h"

// A static text control that keeps its own copy of the caption, accepts it from a stored layout
// and reports itself outside the tab list.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);

  bool ReadProperty(const TStoredProperty& property) override;
  bool InTabList() const override { return false; }

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  std::string FCaption;
};
