// The object factory of the template and prepared-page streams, and the registry of
// add-in object classes that it creates by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/ClassName.h"
#include "platform/gui/Graphic.h"

class TqvView;

// A registered add-in class: how to make one, the name its stream entries carry, and
// what a designer's button for it would show.
struct TqvAddInObject {
    std::type_index ClassRef;
    // The demangled class name, compared exactly with the names streams carry.
    std::string ClassName;
    std::function<std::unique_ptr<TqvView>()> Create;
    // May be nil.
    std::shared_ptr<TGraphic> ButtonBitmap;
    std::string ButtonHint;
    // Whether the class hosts a control; False when registered.
    bool IsControl = false;
};

// Codes 0 to 4 make the text, picture, band, subreport and line objects; code 10 makes
// the add-in class registered under `className`. Any other code gives nil. Every object
// made gets the creation counter's value as its ID, and the counter advances.
//
// Code 10 with a name nobody registered appends the name and "\r" to the engine's
// ErrorText, sets ErrorFlag and raises EClassNotFound with ErrorText as its message, so a
// reader can list every missing class at the end.
std::unique_ptr<TqvView> CreateObject(std::uint8_t typeCode, const std::string& className);
// The value the next object made gets.
int ObjectCreationCounter();

// Appends an add-in class unless the class is registered already. The list grows as
// needed.
void RegisterObject(std::type_index classRef, std::string className,
                    std::function<std::unique_ptr<TqvView>()> create,
                    std::shared_ptr<TGraphic> buttonBitmap, std::string buttonHint);
template <class T>
void RegisterObject(std::shared_ptr<TGraphic> buttonBitmap = nullptr, std::string buttonHint = {}) {
    RegisterObject(
        typeid(T), DemangledTypeName(typeid(T)), [] { return std::make_unique<T>(); },
        std::move(buttonBitmap), std::move(buttonHint));
}
const std::vector<TqvAddInObject>& AddInObjects();
