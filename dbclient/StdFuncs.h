// Small helpers shared by the database library.
#pragma once

#include <string>

class TComponent;

// The names of the component and its owners, outermost owner first, joined by ".";
// owners without a name are skipped. Empty for no component.
std::string FullComponentName(const TComponent* component);
