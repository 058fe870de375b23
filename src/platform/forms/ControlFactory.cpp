// The standard controls, which every stored layout may name. Adding one is one line in the
// table; a class only some forms use is made by those forms (TForm::CreateStoredComponent).
#include "platform/forms/ControlFactory.h"

#include "platform/base/Exceptions.h"
#include "platform/controls/Button.h"
#include "platform/controls/Label.h"
#include "platform/controls/ProgressBar.h"
#include "platform/controls/Timer.h"

namespace {

template <class T>
std::unique_ptr<TComponent> Make(TComponent* owner) {
  return std::make_unique<T>(owner);
}

using TComponentMaker = std::unique_ptr<TComponent> (*)(TComponent* owner);

struct TStoredClass {
  const char* Name;
  TComponentMaker Make;
};

// A handful of classes: a plain table searched in order is all the lookup needs.
constexpr TStoredClass kStoredClasses[] = {
    {"TLabel", &Make<TLabel>},
    {"TButton", &Make<TButton>},
    {"TProgressBar", &Make<TProgressBar>},
    {"TTimer", &Make<TTimer>},
};

}  // namespace

std::unique_ptr<TComponent> CreateComponentByClass(const std::string& className,
                                                   TComponent* owner) {
  for (const TStoredClass& storedClass : kStoredClasses) {
    if (className == storedClass.Name) return storedClass.Make(owner);
  }
  throw EReadFormError(Format("Class %s not found", className.c_str()));
}
