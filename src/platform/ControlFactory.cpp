// The classes that stored layouts may name. Adding a class is one line in the table.
#include "ControlFactory.h"

#include <map>

#include "Button.h"
#include "Exceptions.h"
#include "Label.h"
#include "ProgressBar.h"
#include "Timer.h"
#include "WebBrowser.h"

namespace {

// Gives every class's constructor the same plain function signature, so that its address fits the
// table.
template <class T>
std::unique_ptr<TComponent> Make(TComponent* owner) {
  return std::make_unique<T>(owner);
}

using TComponentMaker = std::unique_ptr<TComponent> (*)(TComponent* owner);

// Built on the first call and kept afterwards, so it does not depend on the order in which static
// objects are initialised.
const std::map<std::string, TComponentMaker>& StoredClasses() {
  static const std::map<std::string, TComponentMaker> classes = {
      {"TLabel", &Make<TLabel>},
      {"TButton", &Make<TButton>},
      {"TProgressBar", &Make<TProgressBar>},
      {"TTimer", &Make<TTimer>},
      {"TWebBrowser", &Make<TWebBrowser>},
  };
  return classes;
}

}  // namespace

std::unique_ptr<TComponent> CreateComponentByClass(const std::string& className, TComponent* owner) {
  const auto& classes = StoredClasses();
  auto found = classes.find(className);
  // Names must match exactly, including case; an unknown class raises an error, so callers never
  // get a null component from a failed lookup.
  if (found == classes.end()) throw EReadFormError(Format("Class %s not found", className.c_str()));
  return found->second(owner);
}
