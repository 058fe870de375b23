// Base classes of the windowing layer: objects that events name as their sender, components
// with an owner and a name, and the stored property through which a loaded layout reaches them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/FormStream.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Finds the handler that a layout names, such as "btnCloseClick"; empty when there is none.
using TMethodLookup = std::function<TNotifyEvent(const std::string& methodName)>;

// A property of a stored layout as a component receives it. The typed reads refuse a value
// of the wrong type with EReadFormError, so a damaged layout cannot set nonsense.
class TStoredProperty {
 public:
  TStoredProperty(const TFormProperty& property, const TMethodLookup& methods);

  const std::string& Name() const { return FProperty.Name; }
  const TFormValue& Value() const { return FProperty.Value; }

  int32_t AsInteger() const;  // int8, int16 and int32 values; refuses what does not fit
  std::string AsString() const;
  std::string AsIdent() const;
  bool AsBoolean() const;
  std::vector<std::string> AsSet() const;
  const std::vector<uint8_t>& AsBinary() const;
  // The handler the identifier names; a name the form does not publish is refused.
  TNotifyEvent AsEvent() const;

 private:
  [[noreturn]] void Invalid() const;
  const TFormProperty& FProperty;
  const TMethodLookup& FMethods;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }

  // Every component whose owner this is, owned here or held elsewhere, in creation order.
  const std::vector<TComponent*>& Components() const { return FComponents; }
  TComponent* FindComponent(const std::string& name) const;

  // Takes ownership of a component made with this owner; it is destroyed with the owner.
  template <class T>
  T* InsertOwned(std::unique_ptr<T> component) {
    T* raw = component.get();
    FOwned.push_back(std::move(component));
    return raw;
  }
  // Destroys the owned components, last created first.
  void DestroyComponents();

  // True while a stored layout is being applied to this component.
  bool Loading() const { return FLoading; }
  void BeginLoading() { FLoading = true; }
  // Called once every stored property has been applied.
  virtual void Loaded() { FLoading = false; }

  // Applies one stored property; returns false when the component does not know it, in which
  // case the loader skips it.
  virtual bool ReadProperty(const TStoredProperty& property);

 private:
  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<std::unique_ptr<TComponent>> FOwned;
  bool FLoading = false;
};
