// Components and the typed reading of stored properties.
#include "platform/base/Component.h"

#include <algorithm>
#include <limits>

#include "platform/base/Exceptions.h"

// Turns stored layout values into typed ones and keeps the tree of components they are applied to.
// A stored property holds references to the parsed property and the method lookup, so both must
// outlive it; its typed reads test the value's type and raise through Invalid. A component enters
// its owner's FComponents on construction and leaves it on destruction, while FOwned decides which
// ones the owner deletes.
TStoredProperty::TStoredProperty(const TFormProperty& property, const TMethodLookup& methods)
    : FProperty(property), FMethods(methods) {}

void TStoredProperty::Invalid() const {
  throw EReadFormError(Format("Invalid property value for %s", FProperty.Name.c_str()));
}

int32_t TStoredProperty::AsInteger() const {
  switch (Value().Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      // Integer is 64 bits wide, so a stored 3000000000 passes the type test but lies above
      // 2147483647 and is refused instead of truncated.
      if (Value().Integer < std::numeric_limits<int32_t>::min() ||
          Value().Integer > std::numeric_limits<int32_t>::max())
        Invalid();
      return static_cast<int32_t>(Value().Integer);
    default:
      Invalid();
  }
}

std::string TStoredProperty::AsString() const {
  switch (Value().Type) {
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
      return Value().Text;
    default:
      Invalid();
  }
}

std::string TStoredProperty::AsIdent() const {
  if (Value().Type != TValueType::vaIdent) Invalid();
  return Value().Text;
}

bool TStoredProperty::AsBoolean() const {
  if (Value().Type == TValueType::vaTrue) return true;
  if (Value().Type == TValueType::vaFalse) return false;
  Invalid();
}

std::vector<std::string> TStoredProperty::AsSet() const {
  if (Value().Type != TValueType::vaSet) Invalid();
  return Value().Names;
}

const std::vector<uint8_t>& TStoredProperty::AsBinary() const {
  if (Value().Type != TValueType::vaBinary) Invalid();
  return Value().Bytes;
}

TNotifyEvent TStoredProperty::AsEvent() const {
  // A stored nil clears the handler.
  if (Value().Type == TValueType::vaNil) return {};
  // AsIdent returns by value; binding the result to a const reference keeps it alive to the end of
  // the function.
  const std::string& name = AsIdent();
  // An empty lookup yields an empty handler, which is then refused like an unknown name.
  TNotifyEvent handler = FMethods ? FMethods(name) : TNotifyEvent{};
  if (!handler) throw EReadFormError(Format("Method %s not found", name.c_str()));
  return handler;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // Must come first: an owned child's destructor erases the child from its owner's FComponents, so
  // what is left afterwards is held elsewhere.
  DestroyComponents();
  if (FOwner) {
    auto& siblings = FOwner->FComponents;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Components held elsewhere outlive us; they must not reach back to a gone owner.
  for (TComponent* component : FComponents) component->FOwner = nullptr;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Components start with an empty name, so it would match the first unnamed one.
  if (name.empty()) return nullptr;
  for (TComponent* component : FComponents)
    if (component->FName == name) return component;
  return nullptr;
}

void TComponent::DestroyComponents() {
  while (!FOwned.empty()) FOwned.pop_back();
}

bool TComponent::ReadProperty(const TStoredProperty& property) {
  (void)property;
  return false;
}
