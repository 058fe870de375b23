// Progress bar over the system's progress control, with a signed 32-bit range and position.
#pragma once

#include <cstdint>

#include "platform/controls/Control.h"

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* AOwner);

  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  int32_t Position() const { return FPosition; }
  // A minimum above the maximum, or a maximum below the minimum, raises EInvalidOperation
  // "TProgressBar property out of range" and keeps the range.
  void SetMin(int32_t value) { SetRange(value, FMax); }
  void SetMax(int32_t value) { SetRange(FMin, value); }
  // Kept within the range, as the control itself keeps it. The control repaints at once on
  // every change it is told of, which costs far more than writing a small file, so it is told
  // only when its bar would grow or shrink by at least a pixel, and always at either end of
  // the range; Position() is always the value last set.
  void SetPosition(int32_t value);

  bool ReadProperty(const TStoredProperty& property) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;

 private:
  void SetRange(int32_t min, int32_t max);
  void ShowPosition();
  bool MovesVisibly();
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  // The position the control was last given.
  int32_t FShown = 0;
};
