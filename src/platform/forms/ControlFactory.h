// Makes the standard controls that stored layouts name, by their class name.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Component.h"

// The component of class className with the given owner; an unknown class raises
// EReadFormError "Class %s not found".
std::unique_ptr<TComponent> CreateComponentByClass(const std::string& className, TComponent* owner);
